// The Default Algorithm page: the cipher the product's other programs use
// by default, stored as DefaultAlgorithm.
#pragma once

#include <memory>

#include "applet/settings.h"
#include "framework/controls.h"
#include "framework/message_map.h"
#include "framework/property_page.h"

class CDefaultAlgo : public CPropertyPage {
 public:
  DECLARE_RUNTIME_CLASS(CDefaultAlgo)
  CDefaultAlgo();
  ~CDefaultAlgo() override;

  void DoDataExchange(CDataExchange* exchange) override;
  // Checks the button of the stored cipher; Blowfish for any other text.
  BOOL OnInitDialog() override;
  // Stores the name of the checked cipher, if one is checked; a write the
  // registry refuses is shown and fails the page.
  BOOL OnApply() override;

  std::unique_ptr<RegKey> Settings;
  CButton BlowfishButton;
  CButton IdeaButton;
  CButton SaferButton;
  CButton Rc2Button;
  CButton Rc5Button;
  CButton GostButton;
  CButton DesButton;
  CButton TripleDesButton;

 private:
  void OnAlgorithmClicked();

  DECLARE_MESSAGE_MAP()
};
