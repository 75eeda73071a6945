// The search of files/find.h: plain files always, folders, hidden and system entries only when
// asked for.
#include "host_fixture.h"

namespace mk {
namespace {

using test::HostFixture;

class FindAttributes : public HostFixture {
 protected:
  FindAttributes() {
    put("c/a.txt", "");
    put("c/h.txt", "");
    put("c/s.txt", "");
    std::filesystem::create_directories(on_host("c/SUB"));
    std::filesystem::create_directories(on_host("c/HSUB"));
    host.set_attributes("C:\\h.txt", attr::hidden);
    host.set_attributes("C:\\s.txt", attr::system);
    host.set_attributes("C:\\HSUB", attr::hidden);
  }
};

TEST_F(FindAttributes, AdmitsOnlyTheKindsAskedFor) {
  using Names = std::vector<std::string>;
  const struct {
    std::uint32_t asked;
    Names names;
  } cases[] = {
      {0, {"a.txt"}},
      {attr::archive | attr::read_only, {"a.txt"}},
      {attr::hidden, {"a.txt", "h.txt"}},
      {attr::system, {"a.txt", "s.txt"}},
      {attr::directory, {"a.txt", "SUB"}},
      {attr::directory | attr::hidden, {"a.txt", "h.txt", "HSUB", "SUB"}},
      {attr::any, {"a.txt", "h.txt", "HSUB", "s.txt", "SUB"}},
  };
  for (const auto& c : cases) EXPECT_EQ(found("C:\\*.*", c.asked), c.names) << c.asked;
}

TEST_F(FindAttributes, ReportsWhyNothingWasFound) {
  int code = -1;
  EXPECT_TRUE(found("C:\\h.txt", 0, &code).empty());
  EXPECT_EQ(code, io::no_more_files);  // the one match is excluded
  found("C:\\*.zip", attr::any, &code);
  EXPECT_EQ(code, io::file_not_found);
  found("C:\\NONE\\*.*", attr::any, &code);
  EXPECT_EQ(code, io::path_not_found);
  SearchRec r;
  EXPECT_EQ(find_next(r), io::no_more_files);  // never opened
}

// The drive scan of the main window searches "X:\WMERAKOND" admitting folders.
TEST_F(FindAttributes, TheInstallationFolderScan) {
  std::filesystem::create_directories(on_host("d/wmerakond"));
  std::filesystem::create_directories(on_host("c/WMERAKOND"));
  host.set_attributes("C:\\WMERAKOND", attr::hidden);
  put("e/WMERAKOND", "");
  host.map_drive('E', on_host("e"));
  EXPECT_EQ(found("D:\\WMERAKOND", attr::directory), (std::vector<std::string>{"wmerakond"}));
  EXPECT_TRUE(found("C:\\WMERAKOND", attr::directory).empty());
  EXPECT_EQ(found("E:\\WMERAKOND", attr::directory), (std::vector<std::string>{"WMERAKOND"}));
}

}  // namespace
}  // namespace mk
