/*
 * Gives each test its own directory and a door that already looks connected to a caller. The
 * directory is made first, the platform is built on its path, and the door then takes ownership of
 * the platform while fake still points to it.
 */
#include "support/test_door.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "coinfever-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string; use Exists to tell it from an empty file.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

namespace {

std::unique_ptr<lintel::Door> MakeDoor(const TempDir& dir,
                                       lintel::platform::fake::FakePlatform*& fake) {
  auto platform = std::make_unique<lintel::platform::fake::FakePlatform>(dir.path());
  fake = platform.get();
  return std::make_unique<lintel::Door>(std::move(platform));
}

}  // namespace

// Members initialise in declaration order: fake must precede doorPtr, or its nullptr would
// overwrite the pointer MakeDoor stores.
TestDoor::TestDoor() : fake(nullptr), doorPtr(MakeDoor(dir, fake)), door(*doorPtr) {
  lintel::Session& s = door.session;
  s.DoorName = "Coinfever!";
  s.DoorVersion = " v2.0";
  s.ProgramId = "CFEVER20";
  s.IdleLimit = 240;
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  s.LocalDisplay = -1;
  s.LocalMode = 0;
  s.BaudText = "19200";
  s.UserName = "JOHN DOE";
  s.FirstName = "JOHN";
  s.BbsName = "The Test BBS";
  s.MinutesAtEntry = 60;
  s.NodeNumber = 1;
  s.DropFormat = lintel::DropFormat::DoorSys;
  door.ComOpen(1, 0, 8, 0, 0, 2);
  door.state.carrierEventArmed = true;
  door.state.carrierEventOn = true;
}

}  // namespace testing_support
