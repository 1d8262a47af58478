#include "applet/default_algo.h"

#include <cstring>

#include "resources/resource.h"

namespace {

constexpr char kValueName[] = "DefaultAlgorithm";

struct Choice {
  const char* text;
  CButton CDefaultAlgo::*button;
};

// Stored texts in the order they are compared; the first equal one wins.
constexpr Choice kShownChoices[] = {
    {"Blowfish", &CDefaultAlgo::BlowfishButton},
    {"IDEA", &CDefaultAlgo::IdeaButton},
    {"Safer SK-128", &CDefaultAlgo::SaferButton},
    {"RC2", &CDefaultAlgo::Rc2Button},
    {"RC5", &CDefaultAlgo::Rc5Button},
    {"GOST", &CDefaultAlgo::GostButton},
    {"DES", &CDefaultAlgo::DesButton},
    {"3DES", &CDefaultAlgo::TripleDesButton},
    {"Triple DES", &CDefaultAlgo::TripleDesButton},
};

// Buttons in the order they are looked at; the first checked one is stored.
constexpr Choice kStoredChoices[] = {
    {"Blowfish", &CDefaultAlgo::BlowfishButton},
    {"IDEA", &CDefaultAlgo::IdeaButton},
    {"Safer SK-128", &CDefaultAlgo::SaferButton},
    {"DES", &CDefaultAlgo::DesButton},
    {"Triple DES", &CDefaultAlgo::TripleDesButton},
    {"GOST", &CDefaultAlgo::GostButton},
    {"RC2", &CDefaultAlgo::Rc2Button},
    {"RC5", &CDefaultAlgo::Rc5Button},
};

}  // namespace

BEGIN_MESSAGE_MAP(CDefaultAlgo, CPropertyPage)
ON_BN_CLICKED(IDC_BLOWFISH, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_IDEA, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_SAFER, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_RC2, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_RC5, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_GOST, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_DES, OnAlgorithmClicked)
ON_BN_CLICKED(IDC_TRIPLE_DES, OnAlgorithmClicked)
END_MESSAGE_MAP()

CDefaultAlgo::CDefaultAlgo() : CPropertyPage(IDD_DEFAULT_ALGORITHM) { ReopenSettings(Settings); }

CDefaultAlgo::~CDefaultAlgo() = default;

void CDefaultAlgo::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_BLOWFISH, BlowfishButton);
  DDX_Control(exchange, IDC_IDEA, IdeaButton);
  DDX_Control(exchange, IDC_SAFER, SaferButton);
  DDX_Control(exchange, IDC_RC2, Rc2Button);
  DDX_Control(exchange, IDC_RC5, Rc5Button);
  DDX_Control(exchange, IDC_GOST, GostButton);
  DDX_Control(exchange, IDC_DES, DesButton);
  DDX_Control(exchange, IDC_TRIPLE_DES, TripleDesButton);
}

BOOL CDefaultAlgo::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CButton* shown = &BlowfishButton;
  if (const char* algorithm = Settings->Get(kValueName)) {
    for (const Choice& choice : kShownChoices) {
      if (std::strcmp(algorithm, choice.text) != 0) continue;
      shown = &(this->*choice.button);
      break;
    }
  }
  shown->SetCheck(BST_CHECKED);
  return TRUE;
}

BOOL CDefaultAlgo::OnApply() {
  for (const Choice& choice : kStoredChoices) {
    if ((this->*choice.button).GetCheck() != BST_CHECKED) continue;
    if (Settings->Set(kValueName, choice.text) == 0) {
      // The choice is still unsaved: the sheet stays open, Apply enabled.
      ShowSettingsNotSaved(*this, *Settings);
      SetModified(TRUE);
      return FALSE;
    }
    break;
  }
  return CPropertyPage::OnApply();
}

void CDefaultAlgo::OnAlgorithmClicked() { SetModified(TRUE); }
