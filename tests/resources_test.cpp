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

constexpr uint32_t kShown = kChild | kVisible;
constexpr uint32_t kFirstRadio = kShown | kAutoRadio | kTabStop | kGroup;
constexpr uint32_t kRadio = kShown | kAutoRadio | kTabStop;
constexpr uint32_t kFrame = kShown | kGroupBox;
// The descriptions between the overwrite buttons must not start a group.
constexpr uint32_t kDescription = kShown;
constexpr uint32_t kCentred = kShown | kStaticCenter | kGroup;
constexpr uint32_t kIcon = kShown | kStaticIcon;

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override { SetResourceModule(&kAppletResources); }
  void TearDown() override { SetResourceModule(nullptr); }
};

bool IsAutoRadio(const ControlTemplate& control) {
  return std::string(control.windowClass) == "Button" && (control.style & kButtonType) == kAutoRadio;
}

TEST_F(ResourcesTest, PageTemplatesHaveTheirCaptionsSizesAndFont) {
  struct Frame {
    int id;
    const char* caption;
    int cx, cy;
  };
  const Frame frames[] = {
      {146, "Current User", 224, 169},          {147, "User Profiles", 224, 169},
      {148, "File Overwrite", 224, 170},        {149, "Default Algorithm", 225, 169},
      {138, "About Vorlane Keskade", 224, 169},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.id);
    const DialogTemplate* page = FindDialogTemplate(frame.id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->id, frame.id);
    EXPECT_STREQ(page->caption, frame.caption);
    EXPECT_EQ(page->x, 0);
    EXPECT_EQ(page->y, 0);
    EXPECT_EQ(page->cx, frame.cx);
    EXPECT_EQ(page->cy, frame.cy);
    EXPECT_STREQ(page->fontName, "MS Sans Serif");
    EXPECT_EQ(page->fontSize, 8);
    // A property page: a child that the sheet shows and enables itself.
    EXPECT_EQ(page->style, kChild | kDisabled | kCaption | kSetFont);
    EXPECT_EQ(page->extendedStyle, 0u);
  }
}

struct ExpectedControl {
  int id;
  const char* windowClass;
  uint32_t style;
  const char* text;
  int x, y, cx, cy;
};

// Every control of the File Overwrite, Default Algorithm and About pages, in
// template order. The Default Algorithm buttons are 64 x 10 each.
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

TEST_F(ResourcesTest, EveryControlOfTheSimplePagesIsAsLaidOut) {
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
      const IconResource* icon = FindIconResource(std::stoi(control.text));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(std::to_string(icon->id), control.text);
    }
  }
  EXPECT_EQ(iconControls, 3);  // the About page's three
}

TEST_F(ResourcesTest, StringOneIsTheSheetCaption) {
  const StringResource* caption = FindStringResource(1);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->id, 1);
  EXPECT_STREQ(caption->text, "Vorlane Keskade Configuration");
}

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

TEST_F(ResourcesTest, LookupsAnswerNullForNumbersNotInTheModule) {
  for (const int id : {0, -1, 1, 101, 139, 150, 129}) EXPECT_EQ(FindDialogTemplate(id), nullptr) << id;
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
