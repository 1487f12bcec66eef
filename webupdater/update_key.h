// The maker's Ed25519 public key (base64 of its 32 bytes), compiled into each build of the
// updater from the build setting QUARROW_UPDATE_KEY; empty when the build has none. It is never
// read from a file or the environment: whoever could change those could choose the key.
#pragma once

namespace engine {

const char* update_public_key();

} // namespace engine
