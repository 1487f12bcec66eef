// What a failed toolkit assertion does. The toolkit's own answer is a modal dialog, which would
// hang an unattended run until someone clicks it; so the failure goes to the log and standard
// error and the process ends at once. Builds without assertions compile them out entirely.
#pragma once

void route_toolkit_assertions_to_log();
