/*
 * Turns a field name given as text into the current value of that session field, also as text. A
 * table built once maps each name to a small function that takes the session and reads one value,
 * or in one case joins two. A shared template reduces enumerations and flags to integers first, so
 * those types come out as numbers too. A name absent from the table yields an empty optional, not
 * an exception. The table holds no session data, so calls for different sessions do not affect
 * each other.
 */
#include "support/session_fields.h"

#include <functional>
#include <map>
#include <type_traits>

#include "support/drop_fixtures.h"

namespace testing_support {

namespace {

using lintel::Session;

// T is deduced through a const reference, so it is the bare field type even though the table
// passes members of a const Session; the comparison with bool below relies on that. Table entries
// can therefore pass a number, a string, a flag or an enumeration in the same way.
template <class T>
std::string Text(const T& value) {
  // The choice falls at compile time and the branch not taken is never instantiated. With a plain
  // if, both calls would have to compile for each T, and the cast to int would fail for a string
  // field.
  if constexpr (std::is_enum_v<T> || std::is_same_v<T, bool>) {
    // A scoped enumeration has no implicit conversion to int, hence the cast. True becomes 1,
    // false 0, and an enumerator with the value 3 becomes 3, so renaming enumerators leaves the
    // text alone while renumbering them changes it.
    return V(static_cast<int>(value));
  } else {
    return V(value);
  }
}

}  // namespace

// The name must match a key exactly, including case: "alias" does not find "Alias". Keys carry no
// path, so "BirthDate" reads session.pass.BirthDate while "Alias" reads session.Alias. The
// returned string is separate from the session and keeps its text when the session changes later.
// Empty text means a known field that holds nothing, an empty optional an unknown name;
// value_or("") would merge the two.
std::optional<std::string> SessionField(const Session& session, const std::string& name) {
  // Initialised on the first call and kept until the program ends; the language runs this once
  // even when threads arrive together. The functions capture nothing and receive the session as an
  // argument, so the table can outlive any session. The map sorts by key, so the order of entries
  // does not matter to the lookup, but a key entered twice keeps just one of its functions,
  // without a message. A new Session field cannot be found by name until it has an entry here.
  static const std::map<std::string, std::function<std::string(const Session&)>> fields = {
      {"AlarmFlag", [](const Session& s) { return Text(s.AlarmFlag); }},
      {"Alias", [](const Session& s) { return Text(s.Alias); }},
      {"AnsiColor", [](const Session& s) { return Text(s.AnsiColor); }},
      {"AnsiMode", [](const Session& s) { return Text(s.AnsiMode); }},
      {"AnsiNgText", [](const Session& s) { return Text(s.pass.AnsiNgText); }},
      {"BaudText", [](const Session& s) { return Text(s.BaudText); }},
      {"BbsDefaultColor", [](const Session& s) { return Text(s.pass.BbsDefaultColor); }},
      {"BbsName", [](const Session& s) { return s.BbsName; }},
      {"BirthDate", [](const Session& s) { return Text(s.pass.BirthDate); }},
      {"CallerIsSysop", [](const Session& s) { return Text(s.CallerIsSysop); }},
      {"CallinfoLine10", [](const Session& s) { return Text(s.pass.CallinfoLine10); }},
      {"CallinfoLine11", [](const Session& s) { return Text(s.pass.CallinfoLine11); }},
      {"CallinfoLine16", [](const Session& s) { return Text(s.pass.CallinfoLine16); }},
      {"CallinfoLine18", [](const Session& s) { return Text(s.pass.CallinfoLine18); }},
      {"CallinfoLine24", [](const Session& s) { return Text(s.pass.CallinfoLine24); }},
      {"CallinfoLine27", [](const Session& s) { return Text(s.pass.CallinfoLine27); }},
      {"CallinfoLine28", [](const Session& s) { return Text(s.pass.CallinfoLine28); }},
      {"CallinfoLine32", [](const Session& s) { return Text(s.pass.CallinfoLine32); }},
      {"CallinfoLine34", [](const Session& s) { return Text(s.pass.CallinfoLine34); }},
      {"CallinfoLine36", [](const Session& s) { return Text(s.pass.CallinfoLine36); }},
      {"ChainLine17", [](const Session& s) { return Text(s.pass.ChainLine17); }},
      {"ChainLine18", [](const Session& s) { return Text(s.pass.ChainLine18); }},
      {"ChainLine19", [](const Session& s) { return Text(s.pass.ChainLine19); }},
      {"ChainLine20", [](const Session& s) { return Text(s.pass.ChainLine20); }},
      {"ChainLine23", [](const Session& s) { return Text(s.pass.ChainLine23); }},
      {"ChainLine4", [](const Session& s) { return Text(s.pass.ChainLine4); }},
      {"ChainLine5", [](const Session& s) { return Text(s.pass.ChainLine5); }},
      {"ChainLine6", [](const Session& s) { return Text(s.pass.ChainLine6); }},
      {"ChainLine7", [](const Session& s) { return Text(s.pass.ChainLine7); }},
      {"ChainLine9", [](const Session& s) { return Text(s.pass.ChainLine9); }},
      {"City", [](const Session& s) { return Text(s.City); }},
      {"ComPort", [](const Session& s) { return Text(s.ComPort); }},
      {"ComPortText", [](const Session& s) { return Text(s.ComPortText); }},
      {"Comment", [](const Session& s) { return Text(s.Comment); }},
      {"ConferenceExited", [](const Session& s) { return Text(s.pass.ConferenceExited); }},
      {"Conferences", [](const Session& s) { return Text(s.pass.Conferences); }},
      {"DataBits", [](const Session& s) { return Text(s.DataBits); }},
      {"DataBitsText", [](const Session& s) { return Text(s.DataBitsText); }},
      {"DataPhone", [](const Session& s) { return Text(s.DataPhone); }},
      {"DoorSysBaud", [](const Session& s) { return Text(s.pass.DoorSysBaud); }},
      {"DoorSysSysopName", [](const Session& s) { return Text(s.pass.DoorSysSysopName); }},
      {"DoorsOpened", [](const Session& s) { return Text(s.pass.DoorsOpened); }},
      {"DorinfoBaudLine", [](const Session& s) { return Text(s.pass.DorinfoBaudLine); }},
      {"DorinfoExtra", [](const Session& s) { return Text(s.pass.DorinfoExtra); }},
      {"DorinfoHasExtra", [](const Session& s) { return Text(s.pass.DorinfoHasExtra); }},
      {"DorinfoSysopFirst", [](const Session& s) { return Text(s.pass.DorinfoSysopFirst); }},
      {"DorinfoSysopLast", [](const Session& s) { return Text(s.pass.DorinfoSysopLast); }},
      {"Downloads", [](const Session& s) { return Text(s.Downloads); }},
      {"DropBbsName", [](const Session& s) { return Text(s.pass.DropBbsName); }},
      {"DropFormat", [](const Session& s) { return Text(s.DropFormat); }},
      {"DteSpeed", [](const Session& s) { return Text(s.DteSpeed); }},
      {"ErrorControlText", [](const Session& s) { return Text(s.pass.ErrorControlText); }},
      {"ErrorCorrected", [](const Session& s) { return Text(s.ErrorCorrected); }},
      {"EventTime", [](const Session& s) { return Text(s.pass.EventTime); }},
      {"ExpertText", [](const Session& s) { return Text(s.ExpertText); }},
      {"ExpirationDate", [](const Session& s) { return Text(s.pass.ExpirationDate); }},
      {"FilesToday", [](const Session& s) { return Text(s.pass.FilesToday); }},
      {"FirstName", [](const Session& s) { return Text(s.FirstName); }},
      {"GenDir", [](const Session& s) { return Text(s.pass.GenDir); }},
      {"GraphicsText", [](const Session& s) { return Text(s.GraphicsText); }},
      {"HomePhone", [](const Session& s) { return Text(s.HomePhone); }},
      {"KbDailyLimit", [](const Session& s) { return Text(s.pass.KbDailyLimit); }},
      {"KbDownloadedToday", [](const Session& s) { return Text(s.pass.KbDownloadedToday); }},
      {"KbDownloadedTotal", [](const Session& s) { return Text(s.pass.KbDownloadedTotal); }},
      {"KbUploadedTotal", [](const Session& s) { return Text(s.pass.KbUploadedTotal); }},
      {"LastCallTime", [](const Session& s) { return Text(s.pass.LastCallTime); }},
      {"LastDateOn", [](const Session& s) { return Text(s.LastDateOn); }},
      {"LastName", [](const Session& s) { return Text(s.LastName); }},
      {"LastScanDate", [](const Session& s) { return Text(s.pass.LastScanDate); }},
      {"LocalDisplay", [](const Session& s) { return Text(s.LocalDisplay); }},
      {"LocalMode", [](const Session& s) { return Text(s.LocalMode); }},
      {"LoginMinute", [](const Session& s) { return Text(s.LoginMinute); }},
      {"LoginSeconds", [](const Session& s) { return Text(s.LoginSeconds); }},
      {"LoginTimeText", [](const Session& s) { return Text(s.LoginTimeText); }},
      {"MainDir", [](const Session& s) { return Text(s.pass.MainDir); }},
      {"MaxDailyFiles", [](const Session& s) { return Text(s.pass.MaxDailyFiles); }},
      {"MessagesLeft", [](const Session& s) { return Text(s.pass.MessagesLeft); }},
      {"MinutesAtEntry", [](const Session& s) { return Text(s.MinutesAtEntry); }},
      {"MinutesUsed", [](const Session& s) { return Text(s.MinutesUsed); }},
      {"NodeNumber", [](const Session& s) { return Text(s.NodeNumber); }},
      {"PageFlag", [](const Session& s) { return Text(s.PageFlag); }},
      {"PageLength", [](const Session& s) { return Text(s.PageLength); }},
      {"Password", [](const Session& s) { return Text(s.Password); }},
      {"PcbBytesAllowed", [](const Session& s) { return Text(s.PcbBytesAllowed); }},
      {"PcbCallerLog", [](const Session& s) { return Text(s.PcbCallerLog); }},
      {"PcbDatPath", [](const Session& s) { return Text(s.PcbDatPath); }},
      {"PcbNodeChat", [](const Session& s) { return Text(s.PcbNodeChat); }},
      {"PcbSysRecord", [](const Session& s) { return Text(s.PcbSysRecord); }},
      {"PcbUsedToday", [](const Session& s) { return Text(s.pass.PcbUsedToday); }},
      {"PcbUsersPath", [](const Session& s) { return Text(s.PcbUsersPath); }},
      {"PrinterFlag", [](const Session& s) { return Text(s.PrinterFlag); }},
      {"Protocol", [](const Session& s) { return Text(s.Protocol); }},
      {"RecordLockingText", [](const Session& s) { return Text(s.pass.RecordLockingText); }},
      {"SecondsLeftText", [](const Session& s) { return Text(s.SecondsLeftText); }},
      {"SecurityLevel", [](const Session& s) { return Text(s.SecurityLevel); }},
      {"SfAnsiText", [](const Session& s) { return Text(s.pass.SfAnsiText); }},
      {"SfLine16", [](const Session& s) { return Text(s.pass.SfLine16); }},
      {"SfLine17", [](const Session& s) { return Text(s.pass.SfLine17); }},
      {"SfLine20", [](const Session& s) { return Text(s.pass.SfLine20); }},
      {"SfLine22", [](const Session& s) { return Text(s.pass.SfLine22); }},
      {"SfLine25", [](const Session& s) { return Text(s.pass.SfLine25); }},
      {"SfLine8", [](const Session& s) { return Text(s.pass.SfLine8); }},
      {"SfLine9", [](const Session& s) { return Text(s.pass.SfLine9); }},
      {"Stream", [](const Session& s) { return Text(s.Stream); }},
      {"StreamFd", [](const Session& s) { return Text(s.StreamFd); }},
      {"Sysop",
       [](const Session& s) {
         // With the first name "Ann" and the last name "Lee" this gives "Ann Lee"; with an empty
         // last name it gives "Ann", without the trailing space that would upset an exact
         // comparison. The two parts have no keys of their own, so "SysopFirstName" finds nothing.
         return s.SysopLastName.empty() ? s.SysopFirstName : s.SysopFirstName + " " + s.SysopLastName;
       }},
      {"SysopFlag", [](const Session& s) { return Text(s.SysopFlag); }},
      {"TimeAllowed", [](const Session& s) { return Text(s.TimeAllowed); }},
      {"TimeCredits", [](const Session& s) { return Text(s.pass.TimeCredits); }},
      {"TimesOn", [](const Session& s) { return Text(s.TimesOn); }},
      {"Uploads", [](const Session& s) { return Text(s.Uploads); }},
      {"UserName", [](const Session& s) { return Text(s.UserName); }},
      {"UserRecord", [](const Session& s) { return Text(s.UserRecord); }},
      {"UsersSysRecord", [](const Session& s) { return Text(s.UsersSysRecord); }},
  };
  const auto field = fields.find(name);
  // end() refers to no entry, so calling through it would be undefined behaviour.
  if (field == fields.end()) {
    return std::nullopt;
  }
  // The field is read anew on each call, so asking before and after a change to the session gives
  // the old and the new value.
  return field->second(session);
}

}  // namespace testing_support
