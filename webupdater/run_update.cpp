// One update run, step by step: the release description, the decision whether the installer
// already in the updater's folder can be used, the download with its progress dialog, the
// size, digest and signature checks, the installer's run and its verdict. Every failure is explained in
// an error box and leaves the updater open for another try; only a successful installation
// ends it. Where the network failed, the box offers Retry, and the whole run starts again: the
// description is fetched anew, since what was published may have changed meanwhile.
#include "run_update.h"

#include "installer_download.h"
#include "md5.h"
#include "paths.h"
#include "release_fetch.h"
#include "release_signature.h"
#include "updater_files.h"

#include "engine/ui_text.h"

namespace engine {

namespace {

std::wstring error_caption() {
    return tr(L"Download Error");
}

std::wstring unusable_text() {
    return tr(L"Unable to retrieve information about the requested file.");
}

std::wstring size_text() {
    return tr(L"The downloaded file appears to be incomplete or corrupt.  Please try again at a later time.");
}

std::wstring save_text() {
    return tr(L"Unable to save the downloaded file.  Please try again at a later time.");
}

std::wstring check_sum_text() {
    return tr(
        L"The downloaded file appears to be incomplete or corrupt (check sum.)  Please try again at a later "
        "time.");
}

std::wstring with_advice(const std::wstring& message, const std::wstring& site_name) {
    return fill_placeholders(
        // TRANSLATORS: %1$s is the error message before it, %2$s the maker's name.
        tr(L"%1$s\r\n\r\nAlternatively, you can attempt to download the software directly from %2$s."),
        {message, site_name});
}

// Closes the progress dialog on every way out once it has been opened, and before any message
// box, so that a box never appears under a dialog that still claims to be downloading.
class progress_scope {
  public:
    explicit progress_scope(update_host& host) : host_(host) {}
    ~progress_scope() { close(); }
    void close() {
        if (open_)
            host_.close_progress();
        open_ = false;
    }
    progress_scope(const progress_scope&) = delete;
    progress_scope& operator=(const progress_scope&) = delete;
    void open(const std::wstring& url, long long size, const std::wstring& signature) {
        host_.open_progress(url, size, signature);
        open_ = true;
    }

  private:
    update_host& host_;
    bool open_ = false;
};

// One run of the update; `retry` is set when its failure was the network's and the user chose
// Retry.
update_result attempt_update(update_host& host, const std::wstring& updater_directory,
                             const std::wstring& description_url, const std::wstring& site_name,
                             const release_requirements& requirements, bool& retry) {
    progress_scope progress(host);
    auto fail = [&](update_result result, const std::wstring& message, bool advice, bool network = false) {
        progress.close();
        const std::wstring text = advice ? with_advice(message, site_name) : message;
        if (network)
            retry = host.ask_retry_box(text, error_caption());
        else
            host.show_error_box(text, error_caption());
        return result;
    };
    release_fields release;
    // Every refused check shows the user the same check-sum error; the log names the check.
    auto refuse = [&](installer_check check) {
        host.log(L"Quarrow_WebUpdater: installer refused: " + describe_refusal(check, release, requirements));
        update_result result = update_result::wrong_signature;
        if (check == installer_check::md5_mismatch || check == installer_check::sha256_mismatch)
            result = update_result::wrong_digest;
        else if (check == installer_check::wrong_product)
            result = update_result::wrong_product;
        else if (check == installer_check::build_not_newer)
            result = update_result::not_newer;
        return fail(result, check_sum_text(), true);
    };

    switch (fetch_release_description(description_url, release)) {
    case release_fetch::not_fetched:
        return fail(
            update_result::description_not_fetched,
            tr(L"Unable to download the requested file!  Please check your internet connection and try "
               "again later."),
            true, true);
    case release_fetch::unusable:
        return fail(update_result::description_unusable, unusable_text(), true);
    case release_fetch::ok:
        break;
    }
    // The name comes from the web: it must name a file in the updater's folder and nothing else.
    if (!is_plain_file_name(release.filename))
        return fail(update_result::description_unusable, unusable_text(), true);
    const std::wstring installer_path = join_path(updater_directory, release.filename);

    bool need_download = true;
    installer_facts facts;
    // A link or anything else that is not a plain file is never opened or run: it can only be
    // removed, with the user's consent.
    const path_kind found = look_at_path(installer_path);
    if (found == path_kind::regular) {
        file_digests digests;
        // An unreadable file has no digest, and must not pass for one with an empty signature.
        need_download = !digest_file(installer_path, digests) || digests.md5_hex != release.signature;
        facts = {digests.md5_hex, digests.sha256_hex, digests.size};
    }
    if (found != path_kind::none && need_download) {
        if (!host.ask_yes_no_box(
                tr(L"An incompatible file exists where this updater would like to download the new "
                   "installer.  Would you like to delete the old file and continue?"),
                tr(L"File Detection")))
            return fail(update_result::old_file_kept,
                        tr(L"Unable to continue due to an existing, incompatible installer file."), false);
        if (!remove_file(installer_path))
            return fail(update_result::cannot_remove_old_file,
                        tr(L"Unable to delete the incompatible installer file."), false);
    }

    {
        progress.open(release.download_link, release.size, release.signature);
        if (!need_download) {
            host.update_progress(100, L"");
            // The file already there passed the MD5 comparison; the other checks judge it as they
            // would judge a download, and a refused one is not kept.
            const installer_check check = check_installer(release, facts, requirements);
            if (check != installer_check::passed) {
                remove_file(installer_path);
                return refuse(check);
            }
        } else {
            const long long expected = release.size;
            // SHA-256 is what the signature speaks for; an unsigned release without one needs MD5 only.
            const bool needs_sha256 = release.sha256.has_value() || !requirements.update_key.empty();
            bool cancelled = false;
            const download_result download = download_installer(
                release.download_link, expected, updater_directory, release.filename,
                [&](long long received) {
                    const int percent = progress_percent(received, expected);
                    cancelled = !host.update_progress(percent, progress_message(percent));
                    return !cancelled;
                },
                needs_sha256);
            switch (download.status) {
            case download_status::failed:
                // The user's own Cancel is no failure to retry.
                return fail(
                    update_result::download_failed,
                    tr(L"The download was not completed successfully.  Please try again at a later time."),
                    true, !cancelled);
            case download_status::too_long:
                return fail(update_result::wrong_size, size_text(), true);
            case download_status::cannot_save:
                return fail(update_result::cannot_save, save_text(), true);
            case download_status::complete:
                break;
            }
            if (download.received != expected) {
                remove_file(download.temp_path);
                // A transfer that ended early was cut short on the way; one that was too long
                // was refused above.
                return fail(update_result::wrong_size, size_text(), true, download.received < expected);
            }
            const installer_check check = check_installer(
                release, {download.digest_hex, download.sha256_hex, download.received}, requirements);
            if (check != installer_check::passed) {
                remove_file(download.temp_path);
                return refuse(check);
            }
            // Only a checked file takes the installer's name.
            if (!rename_file(download.temp_path, installer_path)) {
                remove_file(download.temp_path);
                return fail(update_result::cannot_save, save_text(), true);
            }
            host.update_progress(100, progress_message(100));
        }
        progress.close();
    }

    const int exit_code = host.run_installer(installer_path);
    host.bring_to_front();
    remove_file(installer_path);
    if (exit_code != 0)
        return fail(update_result::installation_failed,
                    tr(L"The installation does not appear to have completed successfully.  Please try "
                       "again at a later time."),
                    true);
    host.show_notice_box(tr(L"The update appears to have completed successfully!  Thanks for keeping "
                            "your software up to date."),
                         tr(L"Success"));
    host.end_program();
    return update_result::installed;
}

} // namespace

update_result run_update_steps(update_host& host, const std::wstring& updater_directory,
                               const std::wstring& description_url, const std::wstring& site_name,
                               const release_requirements& requirements) {
    for (;;) {
        bool retry = false;
        const update_result result =
            attempt_update(host, updater_directory, description_url, site_name, requirements, retry);
        if (!retry)
            return result;
    }
}

} // namespace engine
