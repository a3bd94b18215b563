// Environment, path text, random source and clock of the Windows layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/random.h"
#include "platform/win32/win32.h"

namespace tessaroll::platform {
namespace {

// Sets or removes a variable with the Win32 call itself (Wine keeps its own values of
// LOCALAPPDATA and the like, so the Linux environment cannot stand in) and restores it after.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::wstring old(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    if (n != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      old.resize(n);
      old_ = old;
      had_old_ = true;
    }
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_old_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_old_ = false;
};

TEST(Environment, ReadsVariablesAsUtf8AndTakesEmptyAsUnset) {
  const std::wstring long_value(5000, L'x');  // more than the first buffer holds
  struct Case {
    const wchar_t* value;  // null: not set
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {L"C:\\Users\\J\u00fcrgen\\AppData\\Local", "C:\\Users\\J\u00fcrgen\\AppData\\Local"},
      {L"\U0001F600 \u20ac", "\U0001F600 \u20ac"},
      {L"a\xD800"
       L"b",
       "a\uFFFDb"},  // unpaired surrogate
      {long_value.c_str(), std::string(5000, 'x')},
      {L"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScopedVariable variable(L"TESSAROLL_TEST_VALUE", c.value);
    EXPECT_EQ(environment_variable("TESSAROLL_TEST_VALUE"), c.expected);
  }
  const ScopedVariable local(L"LOCALAPPDATA", L"C:\\Elsewhere");
  EXPECT_EQ(environment_variable("LocalAppData"), "C:\\Elsewhere");  // names ignore case
}

// A path reaches the file functions exactly as the system holds it, unpaired surrogates and all;
// only the text shown has U+FFFD.
TEST(Environment, PathsKeepTheValueUnitForUnit) {
  const std::wstring odd(L"C:\\Users\\M\xD800ller");
  const ScopedVariable local(L"LOCALAPPDATA", odd.c_str());
  ASSERT_TRUE(environment_path("LOCALAPPDATA").has_value());
  EXPECT_EQ(environment_path("LOCALAPPDATA")->native(), odd);
  EXPECT_EQ(environment_variable("LOCALAPPDATA"), "C:\\Users\\M\uFFFDller");
  {
    const ScopedVariable empty(L"LOCALAPPDATA", L"");
    EXPECT_EQ(environment_path("LOCALAPPDATA"), std::nullopt);
  }
  EXPECT_EQ(environment_path("TESSAROLL_NOT_SET"), std::nullopt);
  EXPECT_EQ(utf16_to_path(u"x\xDC00y").native(), std::wstring(L"x\xDC00y"));
}

TEST(Environment, HomeFolderIsUserProfile) {
  {
    const ScopedVariable profile(L"USERPROFILE", L"C:\\Users\\J\u00fcrgen");
    ASSERT_TRUE(home_folder().has_value());
    EXPECT_EQ(home_folder()->native(), L"C:\\Users\\J\u00fcrgen");
  }
  {
    const ScopedVariable home(L"HOME", L"C:\\NotThis");
    const ScopedVariable profile(L"USERPROFILE", L"");
    EXPECT_EQ(home_folder(), std::nullopt);
  }
  EXPECT_TRUE(has_drive_letters());
}

TEST(PathText, ConvertsBetweenUtf8AndUtf16) {
  EXPECT_EQ(utf8_to_path("C:\\Programme\\\u00dcber \U0001F600").native(),
            L"C:\\Programme\\\u00dcber \U0001F600");
  EXPECT_EQ(path_to_utf8(std::filesystem::path(L"C:\\Daten\\Stra\u00dfe")),
            "C:\\Daten\\Stra\u00dfe");
  // Windows names may hold unpaired surrogates; as text they show U+FFFD.
  EXPECT_EQ(path_to_utf8(std::filesystem::path(std::wstring(L"x\xDC00y"))), "x\uFFFDy");
  EXPECT_EQ(path_to_utf8(std::filesystem::path(std::wstring(L"\xD83D"))), "\uFFFD");
}

TEST(Random, FillsBuffersOfAnySize) {
  std::array<std::byte, 64> first{};
  std::array<std::byte, 64> second{};
  fill_random(first);
  fill_random(second);
  EXPECT_NE(first, second);
  EXPECT_NE(first, decltype(first){});
  fill_random(std::span<std::byte>());  // nothing to do, no failure
}

TEST(Clock, LocalTimeCarriesItsOffsetFromUtc) {
  const CivilTime utc = system_clock().utc_now();
  const CivilTime local = system_clock().local_now();
  for (const CivilTime& t : {utc, local}) {
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 60);
    EXPECT_TRUE(t.microsecond >= 0 && t.microsecond < 1'000'000);
  }
  EXPECT_EQ(utc.utc_offset_minutes, 0);
  EXPECT_TRUE(local.utc_offset_minutes >= -14 * 60 && local.utc_offset_minutes <= 14 * 60);

  // Local time minus its offset is UTC again; the two readings lie moments apart, so they may
  // fall on both sides of a minute's end. (The lane runs this with TZ=Asia/Kolkata, +05:30.)
  const auto minutes = [](const CivilTime& t) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.year);
    s.wMonth = static_cast<WORD>(t.month);
    s.wDay = static_cast<WORD>(t.day);
    s.wHour = static_cast<WORD>(t.hour);
    s.wMinute = static_cast<WORD>(t.minute);
    FILETIME f{};
    EXPECT_TRUE(::SystemTimeToFileTime(&s, &f));
    return static_cast<long long>(
        ((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
        600'000'000ULL);
  };
  const long long difference = minutes(local) - local.utc_offset_minutes - minutes(utc);
  EXPECT_LE(std::abs(difference), 1);
}

}  // namespace
}  // namespace tessaroll::platform
