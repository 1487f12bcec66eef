/* The least a GTK 3 program holds while it waits in the background: one top-level window, shown
 * once and then hidden (closing it only hides it), and the main loop. No wxWidgets: what is
 * resident here is GTK's own floor, which every toolkit program on GTK pays. */
#include <gtk/gtk.h>
#include <malloc.h>
#include <stdlib.h>

static gboolean hide_instead_of_closing(GtkWidget* window, GdkEvent* event, gpointer data) {
    (void)event;
    (void)data;
    gtk_widget_hide(window);
    return TRUE;
}

int main(int argc, char** argv) {
    /* As Tolvane: no OpenGL probe when the display opens, which would map the software GL stack.
     * A GDK_GL already in the environment (empty: probe) is left as it is. */
    setenv("GDK_GL", "disable", 0);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor_gtk");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    g_signal_connect(window, "delete-event", G_CALLBACK(hide_instead_of_closing), NULL);
    gtk_widget_show(window);
    /* Tolvane hands the heap freed by its start back to the system; so does the floor. */
    malloc_trim(0);
    gtk_main();
    return 0;
}
