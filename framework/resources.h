// The resources of a module as tables: dialog templates, string table and
// icons, as the resource compiler would lay them out. An applet library
// registers its own tables at start-up and the framework looks them up by
// number. Texts are bytes of the system code page (Windows-1252).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ControlTemplate {
  int id;                   // -1 for a control without an id of its own
  const char* windowClass;  // "Button", "Static", "Edit", "ComboBox" or a CONTROL's class
  uint32_t style;           // the window and control style bits, implicit ones included
  uint32_t extendedStyle;
  const char* text;  // an icon control's text is its icon's resource number, in decimal
  int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
  int id;
  const char* caption;
  uint32_t style;
  uint32_t extendedStyle;
  const char* fontName;                       // empty when the template sets no font
  int fontSize;                               // points
  int x, y, cx, cy;                           // dialog units
  std::span<const ControlTemplate> controls;  // in template (tab) order
};

struct IconResource {
  int id;
  const unsigned char* bytes;  // the whole .ico file: ICONDIR, entries, images
  std::size_t size;
};

struct StringResource {
  int id;
  const char* text;
};

struct ResourceModule {
  std::span<const DialogTemplate> dialogs;
  std::span<const StringResource> strings;
  std::span<const IconResource> icons;
};

// The current resource module, which every lookup searches; null for none.
void SetResourceModule(const ResourceModule* module);
const ResourceModule* GetResourceModule();

// Null when there is no current module or it has no resource of that number.
const DialogTemplate* FindDialogTemplate(int id);
const StringResource* FindStringResource(int id);
const IconResource* FindIconResource(int id);
