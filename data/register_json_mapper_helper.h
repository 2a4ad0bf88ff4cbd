// RegisterJsonMapperHelper: teaches the JSON mapper to write floats and
// bindable values as JSON strings of their text, and to read them back.
#pragma once

namespace quillrun {
class AppDomain;
}

namespace HotDll::RegisterHelper {

/// The interpreter set-up runs this helper with the other registration
/// helpers, through the domain-taking forms they all share; the domain is
/// not used, so code without an interpreter calls the plain forms. Main
/// thread only.
class RegisterJsonMapperHelper {
 public:
  /// Creates the single instance on first use and registers.
  static void HelperRegister();
  static void HelperRegister(quillrun::AppDomain& appdomain);
  static RegisterJsonMapperHelper& Instance();

  void Register(quillrun::AppDomain& appdomain);

  /// Registers, in this order, an exporter then an importer (from a JSON
  /// string) for: float, then BindableProperty of Object, uint8_t, int8_t,
  /// int32_t, uint32_t, bool, int16_t, uint16_t, int64_t, uint64_t,
  /// char16_t, double, float and Decimal. 30 registrations.
  void Register();
};

}  // namespace HotDll::RegisterHelper
