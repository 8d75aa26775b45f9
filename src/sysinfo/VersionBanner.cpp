/*
 * Joins the version macros, the compiler's name and its settings into one text; build type and
 * flags follow in parentheses only when at least one of them is non-empty.
 */
#include "sysinfo/VersionBanner.h"

#include "SkavixVersion.h"
#include "sysinfo/SystemInfoUnit.h"

#ifndef SKAVIX_BUILD_TYPE
#define SKAVIX_BUILD_TYPE ""
#endif
#ifndef SKAVIX_BUILD_FLAGS
#define SKAVIX_BUILD_FLAGS ""
#endif

std::string VersionBanner(const std::string& Program) {
  std::string Build = SKAVIX_BUILD_TYPE;
  const std::string Flags = SKAVIX_BUILD_FLAGS;
  // Type "Release" with flags "-O2" gives "Release: -O2"; flags alone stand without the colon.
  if (!Flags.empty()) Build += (Build.empty() ? "" : ": ") + Flags;
  std::string Text = Program + ' ' + std::to_string(SKAVIX_VERSION_MAJOR) + '.' +
                     std::to_string(SKAVIX_VERSION_MINOR) + '.' +
                     std::to_string(SKAVIX_VERSION_PATCH) + " (file version " SKAVIX_VERSION ")\n";
  Text += "Compiler: " + CompilerNameText() + '\n';
  Text += "Build settings: " + CompilerSettingsText();
  if (!Build.empty()) Text += " (" + Build + ')';
  return Text + '\n';
}
