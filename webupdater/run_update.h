// One update run: fetch the release description a link names, store and check its installer,
// run it and report. All decisions are here; the window layer supplies the host.
#pragma once

#include <string>

namespace engine {

struct release_requirements;

// What an update run needs from the windows: message boxes, the progress dialog and starting
// the installer. The window layer implements it over the toolkit; tests record the calls.
class update_host {
  public:
    virtual ~update_host() = default;
    virtual void show_error_box(const std::wstring& message, const std::wstring& caption) = 0;
    // An error box with Retry and Cancel, for a failure that trying again may mend. True when the
    // user chose Retry.
    virtual bool ask_retry_box(const std::wstring& message, const std::wstring& caption) = 0;
    virtual void show_notice_box(const std::wstring& message, const std::wstring& caption) = 0;
    // True when the user answered Yes.
    virtual bool ask_yes_no_box(const std::wstring& message, const std::wstring& caption) = 0;
    // The progress dialog "Downloading File...", shown from open to close. An empty message
    // leaves the shown one; false from update means the user cancelled.
    virtual void open_progress(const std::wstring& url, long long expected_size,
                               const std::wstring& signature) = 0;
    virtual bool update_progress(int percent, const std::wstring& message) = 0;
    virtual void close_progress() = 0;
    // Starts the installer as a program (no shell) and waits for it with the windows disabled
    // and events still handled. Its exit code, or -1 when it could not be started.
    virtual int run_installer(const std::wstring& path) = 0;
    virtual void bring_to_front() = 0;
    // Asks the toolkit to end the program normally.
    virtual void end_program() = 0;
    // One line for the program's log; the user does not see it.
    virtual void log(const std::wstring& line) = 0;
};

enum class update_result {
    installed,
    description_not_fetched,
    description_unusable,
    cannot_remove_old_file,
    old_file_kept,
    download_failed,
    wrong_size,
    cannot_save,
    wrong_digest,    // MD5, or the published SHA-256, differs from the file's
    wrong_signature, // the built-in key requires a valid "ed25519_v2" for the file, and there is none
    wrong_product,   // validly signed, for another product than the updater was started for
    not_newer,       // validly signed, for a build not above the installed one
    installation_failed,
};

// Runs one update for the release description at `description_url`, storing the installer in
// `updater_directory`. A network failure (the description or the installer not fetched, or the
// installer cut short) offers Retry, which runs the update again from the description.
// `site_name` is the maker's name offered in the advice of error messages. `requirements` holds
// the maker's Ed25519 public key built into the program (base64 of its 32 bytes), the product
// and the installed build from the command line; with a key only an installer the maker signed
// for that product, above that build, is run.
update_result run_update_steps(update_host& host, const std::wstring& updater_directory,
                               const std::wstring& description_url, const std::wstring& site_name,
                               const release_requirements& requirements);

} // namespace engine
