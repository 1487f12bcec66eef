/*
 * Hands freed heap memory back to the system through glibc's malloc_trim.
 */
#include "app/heap_trim.h"

#include <malloc.h>

void return_free_heap_to_system() {
    // A pad of zero keeps no spare bytes at the heap's top.
    malloc_trim(0);
}
