// Message maps: a class binds (control id, notification) to its members.
//
//   class CPage : public CPropertyPage { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CPage, CPropertyPage)
//     ON_BN_CLICKED(1044, OnNormal)
//   END_MESSAGE_MAP()
//
// A command that no entry of the class takes goes to the base class's map.
#pragma once

#include "framework/wnd.h"

#define DECLARE_MESSAGE_MAP() \
 public:                      \
  bool OnCommand(int id, int notification) override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)         \
  bool theClass::OnCommand(int id, int notification) { \
    using ThisClass = theClass;                        \
    using BaseClass = baseClass;                       \
    static constexpr struct {                          \
      int id;                                          \
      int notification;                                \
      void (ThisClass::*handler)();                    \
    } entries[] = {
#define ON_BN_CLICKED(id, member) {id, BN_CLICKED, &ThisClass::member},
#define ON_CBN_SELCHANGE(id, member) {id, CBN_SELCHANGE, &ThisClass::member},
#define END_MESSAGE_MAP()                                       \
  }                                                             \
  ;                                                             \
  for (const auto& entry : entries)                             \
    if (entry.id == id && entry.notification == notification) { \
      (this->*entry.handler)();                                 \
      return true;                                              \
    }                                                           \
  return BaseClass::OnCommand(id, notification);                \
  }
