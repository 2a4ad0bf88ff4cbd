/*
 * Holds the one settings object, built with its defaults on first use.
 */
#include "host/crypto_settings.h"

namespace HotDll::Core {

CryptoSettings& CryptoSettings::Current() {
  static CryptoSettings settings;
  return settings;
}

}  // namespace HotDll::Core
