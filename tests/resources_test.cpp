// The applet's resource tables as the build generates them from keskade.rc,
// read through the framework's lookups as the pages and backends read them.
#include "framework/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "applet/applet_resources.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Win32 style values, written out here rather than shared with the
// generator, so that a wrong value in its table shows.
constexpr uint32_t kChild = 0x40000000;
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kDisabled = 0x08000000;
constexpr uint32_t kCaption = 0x00C00000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kSetFont = 0x00000040;
constexpr uint32_t kButtonType = 0x0000000F;  // BS_TYPEMASK
constexpr uint32_t kAutoRadio = 0x00000009;
constexpr uint32_t kGroupBox = 0x00000007;
constexpr uint32_t kStaticType = 0x0000001F;  // SS_TYPEMASK
constexpr uint32_t kStaticCenter = 0x00000001;
constexpr uint32_t kStaticIcon = 0x00000003;
constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kSysMenu = 0x00080000;
constexpr uint32_t kModalFrame = 0x00000080;
constexpr uint32_t kBorder = 0x00800000;
constexpr uint32_t kVScroll = 0x00200000;
constexpr uint32_t kPushButton = 0x00000000;
constexpr uint32_t kDefPushButton = 0x00000001;
constexpr uint32_t kMultiLine = 0x0004;  // ES_MULTILINE
constexpr uint32_t kPassword = 0x0020;   // ES_PASSWORD
constexpr uint32_t kAutoHScroll = 0x0080;
constexpr uint32_t kReadOnly = 0x0800;
constexpr uint32_t kDropDownList = 0x0003;  // CBS_DROPDOWNLIST
constexpr uint32_t kSort = 0x0100;          // CBS_SORT

constexpr uint32_t kShown = kChild | kVisible;
constexpr uint32_t kFirstRadio = kShown | kAutoRadio | kTabStop | kGroup;
constexpr uint32_t kRadio = kShown | kAutoRadio | kTabStop;
constexpr uint32_t kFrame = kShown | kGroupBox;
// The descriptions between the overwrite buttons must not start a group.
constexpr uint32_t kDescription = kShown;
constexpr uint32_t kCentred = kShown | kStaticCenter | kGroup;
constexpr uint32_t kIcon = kShown | kStaticIcon;
constexpr uint32_t kLabel = kShown | kGroup;
constexpr uint32_t kButton = kShown | kPushButton | kTabStop;
constexpr uint32_t kDefaultButton = kShown | kDefPushButton | kTabStop;
constexpr uint32_t kEdit = kShown | kBorder | kTabStop;
constexpr uint32_t kScrollingEdit = kEdit | kAutoHScroll;
constexpr uint32_t kPasswordEdit = kEdit | kPassword | kAutoHScroll;
constexpr uint32_t kMessageEdit = kEdit | kMultiLine | kReadOnly | kVScroll;
constexpr uint32_t kUserList = kShown | kDropDownList | kSort | kVScroll | kTabStop;

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override { SetResourceModule(&kAppletResources); }
  void TearDown() override { SetResourceModule(nullptr); }
};

bool IsAutoRadio(const ControlTemplate& control) {
  return std::string(control.windowClass) == "Button" && (control.style & kButtonType) == kAutoRadio;
}

// Property pages are children that the sheet shows and enables itself; the
// user pages' dialogs are modal popups with a frame and a system menu.
TEST_F(ResourcesTest, TemplatesHaveTheirCaptionsSizesStylesAndFont) {
  constexpr uint32_t kPage = kChild | kDisabled | kCaption | kSetFont;
  constexpr uint32_t kModal = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
  struct Frame {
    int id;
    const char* caption;
    int cx, cy;
    uint32_t style;
  };
  const Frame frames[] = {
      {146, "Current User", 224, 169, kPage},
      {147, "User Profiles", 224, 169, kPage},
      {148, "File Overwrite", 224, 170, kPage},
      {149, "Default Algorithm", 225, 169, kPage},
      {138, "About Vorlane Keskade", 224, 169, kPage},
      {101, "Create New Keskade User", 248, 159, kModal},
      {104, "Vorlane Keskade Critical Error", 263, 169, kModal},
      {105, "Vorlane Keskade Backup Password", 234, 159, kModal},
      {106, "Change Vorlane Keskade Password", 234, 159, kModal},
      {107, "Enter Backup Password", 253, 50, kModal},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.id);
    const DialogTemplate* dialog = FindDialogTemplate(frame.id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->id, frame.id);
    EXPECT_STREQ(dialog->caption, frame.caption);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->cx, frame.cx);
    EXPECT_EQ(dialog->cy, frame.cy);
    EXPECT_STREQ(dialog->fontName, "MS Sans Serif");
    EXPECT_EQ(dialog->fontSize, 8);
    EXPECT_EQ(dialog->style, frame.style) << std::hex << dialog->style;
    EXPECT_EQ(dialog->extendedStyle, 0u);
  }
}

struct ExpectedControl {
  int id;
  const char* windowClass;
  uint32_t style;
  const char* text;
  int x, y, cx, cy;
};

// Every control of every page and dialog, in template order. The Default
// Algorithm buttons are 64 x 10 each.
const std::vector<std::pair<int, std::vector<ExpectedControl>>> kPages = {
    {148,
     {
         {1042, "Button", kFrame, "File Overwrite Parameters", 18, 13, 187, 142},
         {1044, "Button", kFirstRadio, "&Normal Overwrite", 31, 29, 68, 10},
         {1047, "Static", kDescription,
          "Overwrites with a pattern, then its complement, then once with random data.", 39, 44, 159, 19},
         {1045, "Button", kRadio, "&Secure Overwrite", 30, 68, 67, 10},
         {1048, "Static", kDescription,
          "Overwrites with a pattern, then its complement, then three times with random data.", 39, 83, 162,
          23},
         {1046, "Button", kRadio, "&Military Overwrite", 30, 111, 67, 10},
         {1049, "Static", kDescription,
          "Overwrites with a pattern, then its complement, then five times with random data.", 39, 126, 159,
          19},
     }},
    {149,
     {
         {-1, "Button", kFrame, "Algorithm", 18, 13, 187, 142},
         {1006, "Button", kFirstRadio, "Blowfish", 48, 30, 64, 10},
         {1004, "Button", kRadio, "IDEA", 48, 63, 64, 10},
         {1007, "Button", kRadio, "DES", 48, 96, 64, 10},
         {1009, "Button", kRadio, "Triple DES", 48, 129, 64, 10},
         {1011, "Button", kRadio, "Safer SK-128", 129, 30, 64, 10},
         {1010, "Button", kRadio, "GOST", 129, 63, 64, 10},
         {1008, "Button", kRadio, "RC2", 129, 95, 64, 10},
         {1005, "Button", kRadio, "RC5", 129, 129, 64, 10},
     }},
    {146,
     {
         {1013, "Button", kFrame, "User Details", 20, 20, 183, 63},
         {1017, "Static", kLabel, "User Name:", 30, 37, 37, 8},
         {1043, "ComboBox", kUserList, "", 75, 35, 116, 63},
         {1016, "Static", kLabel, "Organization:", 30, 59, 40, 8},
         {1028, "Edit", kScrollingEdit | kReadOnly, "", 75, 56, 115, 14},
         {1019, "Button", kFrame, "Actions", 20, 87, 184, 61},
         {1052, "Button", kButton, "Set &Default", 31, 110, 50, 14},
         {1029, "Button", kButton, "&Backup Key...", 87, 110, 50, 14},
         {1030, "Button", kButton, "&Restore Key...", 143, 110, 50, 14},
     }},
    {147,
     {
         {1013, "Button", kFrame, "User Details", 20, 20, 183, 63},
         {1017, "Static", kLabel, "User Name:", 30, 37, 37, 8},
         {1043, "ComboBox", kUserList, "", 75, 35, 116, 63},
         {1016, "Static", kLabel, "Organization:", 30, 59, 40, 8},
         {1028, "Edit", kScrollingEdit | kReadOnly, "", 75, 56, 115, 14},
         {1019, "Button", kFrame, "Actions", 20, 87, 184, 61},
         {1020, "Button", kButton, "&New User...", 31, 110, 50, 14},
         {1021, "Button", kButton, "&Remove...", 87, 110, 50, 14},
         {1022, "Button", kButton, "&Password...", 142, 110, 50, 14},
     }},
    {101,
     {
         {-1, "Button", kFrame, "User Details", 7, 7, 226, 60},
         {-1, "Static", kLabel, "Username:", 13, 27, 64, 8},
         {1036, "Edit", kScrollingEdit, "", 83, 23, 144, 14},
         {-1, "Static", kLabel, "Organization:", 11, 46, 66, 8},
         {1037, "Edit", kScrollingEdit, "", 83, 44, 144, 14},
         {-1, "Button", kFrame, "Password Details", 7, 73, 226, 60},
         {-1, "Static", kLabel, "Password:", 14, 91, 63, 8},
         {1038, "Edit", kPasswordEdit, "", 83, 88, 144, 14},
         {-1, "Static", kLabel, "Confirm Password:", 11, 113, 66, 8},
         {1039, "Edit", kPasswordEdit, "", 83, 110, 144, 14},
         {1, "Button", kDefaultButton, "&Ok", 131, 139, 50, 14},
         {2, "Button", kButton, "&Cancel", 183, 139, 50, 14},
     }},
    {104,
     {
         {-1, "Button", kFrame, "Error Message", 7, 7, 249, 61},
         {1025, "Edit", kMessageEdit, "", 16, 23, 233, 33},
         {-1, "Button", kFrame, "More Information", 7, 73, 249, 61},
         {1026, "Edit", kMessageEdit, "", 15, 88, 233, 33},
         {1, "Button", kDefaultButton, "&Ok", 107, 148, 50, 14},
     }},
    {105,
     {
         {-1, "Button", kFrame, "Current Password", 7, 7, 220, 41},
         {1031, "Edit", kPasswordEdit, "", 16, 23, 198, 14},
         {-1, "Button", kFrame, "Backup Password", 7, 55, 220, 76},
         {-1, "Static", kLabel, "Password:", 16, 68, 34, 8},
         {1032, "Edit", kPasswordEdit, "", 16, 78, 198, 14},
         {-1, "Static", kLabel, "Confirm Password:", 16, 99, 60, 8},
         {1033, "Edit", kPasswordEdit, "", 16, 108, 198, 14},
         {1, "Button", kDefaultButton, "&Ok", 119, 138, 50, 14},
         {2, "Button", kButton, "&Cancel", 177, 138, 50, 14},
         {-1, "Static", kIcon, "134", 7, 136, 18, 20},
     }},
    {106,
     {
         {-1, "Button", kFrame, "Current Password", 7, 7, 220, 41},
         {1031, "Edit", kPasswordEdit, "", 16, 23, 198, 14},
         {-1, "Button", kFrame, "New Password", 7, 55, 220, 76},
         {-1, "Static", kLabel, "Password:", 16, 68, 34, 8},
         {1050, "Edit", kPasswordEdit, "", 16, 78, 198, 14},
         {-1, "Static", kLabel, "Confirm Password:", 16, 99, 60, 8},
         {1051, "Edit", kPasswordEdit, "", 16, 108, 198, 14},
         {1, "Button", kDefaultButton, "&Ok", 119, 138, 50, 14},
         {2, "Button", kButton, "&Cancel", 177, 138, 50, 14},
         {-1, "Static", kIcon, "133", 7, 136, 18, 20},
     }},
    {107,
     {
         {-1, "Static", kLabel, "Password:", 30, 7, 33, 8},
         {1055, "Edit", kPasswordEdit, "", 30, 17, 147, 14},
         {1, "Button", kDefaultButton, "&Ok", 196, 7, 50, 14},
         {2, "Button", kButton, "&Cancel", 196, 29, 50, 14},
         {-1, "Static", kIcon, "131", 7, 15, 18, 20},
     }},
    {138,
     {
         {-1, "Static", kIcon, "145", 105, 20, 18, 20},
         {-1, "Static", kCentred,
          "Vorlane\xAE"
          " Keskade 1.1.1",
          35, 42, 156, 8},
         {-1, "Static", kCentred,
          "Copyright \xA9"
          " 2026 Tessorin",
          34, 55, 156, 8},
         {-1, "Static", kCentred, "All rights reserved.", 34, 68, 156, 8},
         {-1, "Static", kCentred, "www.tessorin.example", 34, 92, 156, 8},
         {-1, "Static", kCentred, "Sales: sales@tessorin.example", 34, 105, 156, 8},
         {-1, "Static", kCentred, "Support: support@tessorin.example", 33, 118, 156, 8},
         {-1, "Static", kIcon, "129", 15, 76, 18, 20},
         {-1, "Static", kIcon, "131", 195, 76, 18, 20},
     }},
};

TEST_F(ResourcesTest, EveryControlOfEveryTemplateIsAsLaidOut) {
  for (const auto& [pageId, expected] : kPages) {
    SCOPED_TRACE("dialog " + std::to_string(pageId));
    const DialogTemplate* page = FindDialogTemplate(pageId);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("control " + std::to_string(i));
      const ControlTemplate& control = page->controls[i];
      const ExpectedControl& want = expected[i];
      EXPECT_EQ(control.id, want.id);
      EXPECT_STREQ(control.windowClass, want.windowClass);
      EXPECT_EQ(control.style, want.style) << std::hex << control.style;
      EXPECT_EQ(control.extendedStyle, 0u);
      EXPECT_STREQ(control.text, want.text);
      EXPECT_EQ(control.x, want.x);
      EXPECT_EQ(control.y, want.y);
      EXPECT_EQ(control.cx, want.cx);
      EXPECT_EQ(control.cy, want.cy);
    }
  }
}

// As the dialog manager groups controls: a group runs from a control with
// WS_GROUP up to the next one. Every choice of a page must fall in one, or a
// click would leave another button checked.
TEST_F(ResourcesTest, RadioButtonsOfAPageFormOneGroup) {
  const std::pair<int, std::vector<int>> groups[] = {
      {148, {1044, 1045, 1046}},
      {149, {1006, 1004, 1007, 1009, 1011, 1010, 1008, 1005}},
  };
  for (const auto& [pageId, buttons] : groups) {
    SCOPED_TRACE(pageId);
    const DialogTemplate* page = FindDialogTemplate(pageId);
    ASSERT_NE(page, nullptr);
    std::vector<std::vector<int>> found;
    for (const ControlTemplate& control : page->controls) {
      if ((control.style & kGroup) != 0 || found.empty()) found.emplace_back();
      if (IsAutoRadio(control)) found.back().push_back(control.id);
    }
    std::vector<std::vector<int>> withButtons;
    for (const std::vector<int>& group : found)
      if (!group.empty()) withButtons.push_back(group);
    EXPECT_EQ(withButtons, std::vector<std::vector<int>>{buttons});
  }
}

TEST_F(ResourcesTest, IconControlsNameIconsOfTheModule) {
  int iconControls = 0;
  for (const DialogTemplate& page : GetResourceModule()->dialogs) {
    for (const ControlTemplate& control : page.controls) {
      if (std::string(control.windowClass) != "Static" || (control.style & kStaticType) != kStaticIcon)
        continue;
      ++iconControls;
      SCOPED_TRACE(std::string("icon control ") + control.text + " of dialog " + std::to_string(page.id));
#ifdef _WIN32
      // The module's icons are the system's to load.
      EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(std::stoi(control.text))), nullptr);
#else
      const IconResource* icon = FindIconResource(std::stoi(control.text));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(std::to_string(icon->id), control.text);
#endif
    }
  }
  EXPECT_EQ(iconControls, 6);  // the About page's three, one in each password dialog
}

TEST_F(ResourcesTest, StringOneIsTheSheetCaption) {
  const StringResource* caption = FindStringResource(1);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->id, 1);
  EXPECT_STREQ(caption->text, "Vorlane Keskade Configuration");
}

// Windows keeps the icons as the resource compiler splits them, not as files.
#ifndef _WIN32
uint32_t Little(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Each icon is a whole .ico file: an ICONDIR of type 1 whose entries point at
// BMP images (a BITMAPINFOHEADER of twice the height, for the AND mask) or
// PNG images inside the file, with a 32 x 32 and a 16 x 16 image among them.
TEST_F(ResourcesTest, IconsAreIconFilesWithLargeAndSmallImages) {
  std::set<std::string> pictures;
  for (const int id : {129, 131, 133, 134, 145}) {
    SCOPED_TRACE(id);
    const IconResource* icon = FindIconResource(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->id, id);
    const unsigned char* bytes = icon->bytes;
    const std::size_t size = icon->size;
    ASSERT_GE(size, 6u);
    EXPECT_EQ(Little(bytes, 2), 0u);
    EXPECT_EQ(Little(bytes + 2, 2), 1u);
    const uint32_t count = Little(bytes + 4, 2);
    ASSERT_GE(count, 1u);
    ASSERT_GE(size, 6 + 16 * count);
    std::set<uint32_t> squares;
    for (uint32_t entry = 0; entry < count; ++entry) {
      const unsigned char* record = bytes + 6 + 16 * entry;
      const uint32_t width = record[0] == 0 ? 256 : record[0];
      const uint32_t height = record[1] == 0 ? 256 : record[1];
      const uint32_t imageSize = Little(record + 8, 4);
      const uint32_t offset = Little(record + 12, 4);
      ASSERT_GE(offset, 6 + 16 * count);
      ASSERT_LE(offset, size);
      ASSERT_LE(imageSize, size - offset);
      const unsigned char* image = bytes + offset;
      if (imageSize >= 8 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // PNG
      } else {
        ASSERT_GE(imageSize, 40u);
        EXPECT_EQ(Little(image, 4), 40u);
        EXPECT_EQ(Little(image + 4, 4), width);
        EXPECT_EQ(Little(image + 8, 4), 2 * height);
      }
      if (width == height) squares.insert(width);
    }
    EXPECT_TRUE(squares.count(32) == 1 && squares.count(16) == 1);
    pictures.insert(std::string(reinterpret_cast<const char*>(bytes), size));
  }
  EXPECT_EQ(pictures.size(), 5u) << "two icons share a picture";
}
#endif

TEST_F(ResourcesTest, LookupsAnswerNullForNumbersNotInTheModule) {
  for (const int id : {0, -1, 1, 100, 102, 108, 139, 150, 129})
    EXPECT_EQ(FindDialogTemplate(id), nullptr) << id;
  for (const int id : {0, 2, 138}) EXPECT_EQ(FindStringResource(id), nullptr) << id;
  // The stock application icon is the system's, not the module's.
  for (const int id : {0, 1, 130, 138, 32512}) EXPECT_EQ(FindIconResource(id), nullptr) << id;
}

TEST_F(ResourcesTest, LookupsSearchOnlyTheCurrentModule) {
  const StringResource strings[] = {{2, "Other"}};
  const ResourceModule other = {{}, strings, {}};
  SetResourceModule(&other);
  EXPECT_EQ(GetResourceModule(), &other);
  ASSERT_NE(FindStringResource(2), nullptr);
  EXPECT_STREQ(FindStringResource(2)->text, "Other");
  EXPECT_EQ(FindStringResource(1), nullptr);
  EXPECT_EQ(FindDialogTemplate(148), nullptr);
  EXPECT_EQ(FindIconResource(129), nullptr);

  SetResourceModule(nullptr);
  EXPECT_EQ(GetResourceModule(), nullptr);
  EXPECT_EQ(FindStringResource(2), nullptr);
  EXPECT_EQ(FindDialogTemplate(148), nullptr);
  EXPECT_EQ(FindIconResource(129), nullptr);

  SetResourceModule(&kAppletResources);
  EXPECT_NE(FindDialogTemplate(148), nullptr);
}

}  // namespace
