// RegisterJsonMapperHelper: teaches the JSON mapper to write floats and
// bindable values as JSON strings of their text, and to read them back.
#pragma once

namespace HotDll::RegisterHelper {

/// The interpreter set-up runs this helper with the other registration
/// helpers; it does not use the domain, so the host's adaptor for the
/// domain-taking helper interface calls Register() with nothing. Main thread
/// only.
class RegisterJsonMapperHelper {
 public:
  /// Creates the single instance on first use and registers.
  static void HelperRegister();
  static RegisterJsonMapperHelper& Instance();

  /// Registers, in this order, an exporter then an importer (from a JSON
  /// string) for: float, then BindableProperty of Object, uint8_t, int8_t,
  /// int32_t, uint32_t, bool, int16_t, uint16_t, int64_t, uint64_t,
  /// char16_t, double, float and Decimal. 30 registrations.
  void Register();
};

}  // namespace HotDll::RegisterHelper
