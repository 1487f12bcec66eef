// What the editor's typed fields accept: a time of day, a number of seconds within a range, and
// the file-name patterns of the image and sound choosers. Each check gives a verdict and the text
// that tells the user, so the window layer only shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LocaleClock;

// ---- the time field beside the clock face ------------------------------------------------------

struct TypedTime {
    int32_t hour = 0; // 0..23
    int32_t minute = 0;
    bool operator==(const TypedTime&) const = default;
};

// "19:45", "7:45", "07.45", "1945", "745", "7:45 PM", "7:45pm", "7 pm", "12:05 AM" (00:05), "19".
// Blanks around the parts are ignored. Nothing else: no seconds, no hour 24, no "13 PM".
std::optional<TypedTime> parse_typed_time(const std::wstring& text);
// The same, and the locale's own AM/PM texts before or after the time ("午後 6:00", "6:00 م"), so
// whatever the field shows (time_of_day_text) reads back in every locale.
std::optional<TypedTime> parse_typed_time(const std::wstring& text, const LocaleClock& clock);
// The page's line when a typed time is refused (the field goes back to the alarm's time).
std::wstring refused_time_message(const std::wstring& typed);
// The Time field's tooltip.
std::wstring time_field_tip();
// The clock face's tooltips, by what is under the pointer.
std::wstring clock_face_tip(int32_t zone);

// ---- number fields -----------------------------------------------------------------------------

enum class TypedNumberVerdict : int32_t {
    Accepted,   // a whole number within the range
    Clamped,    // a number outside the range: value is the nearer end
    NotANumber, // value is the field's previous value
};
struct TypedNumber {
    TypedNumberVerdict verdict = TypedNumberVerdict::NotANumber;
    int32_t value = 0;
};
// A whole number of seconds, optionally followed by "s" ("5", " 5 s", "5s"); `current` is what the
// field held before.
TypedNumber check_typed_seconds(const std::wstring& text, int32_t min, int32_t max, int32_t current);
// "(1-120 s)", shown beside the field.
std::wstring seconds_range_text(int32_t min, int32_t max);
// The page's line for a refused or clamped number; empty when it was accepted. `label` is the
// field's label without its colon ("Display Time").
std::wstring typed_number_message(const std::wstring& label, const std::wstring& typed,
                                  const TypedNumber& result, int32_t min, int32_t max);

// ---- media paths -------------------------------------------------------------------------------

enum class MediaPathProblem : int32_t { None, Empty, Missing, NotAFile, Unreadable };
// Whether a typed path names a readable file; the caller then tries to load it.
MediaPathProblem check_media_path(const std::wstring& path);
enum class MediaKind : int32_t { Picture, Sound };
// The page's line for a path that names no readable file.
std::wstring media_path_message(MediaPathProblem problem, const std::wstring& path, MediaKind kind);

// ---- chooser filters ---------------------------------------------------------------------------

// Lower case, without a leading "*." or ".", each once, in first-seen order; empty names dropped.
std::vector<std::wstring> chooser_extensions(const std::vector<std::wstring>& raw);
// The extensions when the image loader cannot be asked for its own.
std::vector<std::wstring> fallback_image_extensions();
// The sound files the player is offered: what desktop media frameworks commonly decode.
std::vector<std::wstring> sound_file_extensions();
// "*.[jJ][pP][gG]": a glob that matches the extension in any letter case, for choosers whose
// patterns are case-sensitive (GTK). Characters that are not letters stand for themselves.
std::wstring any_case_glob(const std::wstring& extension);
// A chooser's wildcard in the toolkit's "label|patterns|label|patterns" form: the files with
// the extensions, then "All Files". Without case-sensitive globs the patterns are plain "*.jpg".
std::wstring chooser_wildcard(const std::wstring& label, const std::vector<std::wstring>& extensions,
                              bool case_sensitive_globs);
