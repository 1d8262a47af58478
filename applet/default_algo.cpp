#include "applet/default_algo.h"

#include <cstring>

namespace {

constexpr int kTemplateId = 149;
constexpr int kBlowfishId = 1006;
constexpr int kIdeaId = 1004;
constexpr int kSaferId = 1011;
constexpr int kRc2Id = 1008;
constexpr int kRc5Id = 1005;
constexpr int kGostId = 1010;
constexpr int kDesId = 1007;
constexpr int kTripleDesId = 1009;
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
ON_BN_CLICKED(kBlowfishId, OnAlgorithmClicked)
ON_BN_CLICKED(kIdeaId, OnAlgorithmClicked)
ON_BN_CLICKED(kSaferId, OnAlgorithmClicked)
ON_BN_CLICKED(kRc2Id, OnAlgorithmClicked)
ON_BN_CLICKED(kRc5Id, OnAlgorithmClicked)
ON_BN_CLICKED(kGostId, OnAlgorithmClicked)
ON_BN_CLICKED(kDesId, OnAlgorithmClicked)
ON_BN_CLICKED(kTripleDesId, OnAlgorithmClicked)
END_MESSAGE_MAP()

CDefaultAlgo::CDefaultAlgo() : CPropertyPage(kTemplateId) { ReopenSettings(); }

CDefaultAlgo::~CDefaultAlgo() = default;

void CDefaultAlgo::ReopenSettings() {
  Settings.reset();
  Settings = std::make_unique<RegKey>(ProductKeyPath);
}

void CDefaultAlgo::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, kBlowfishId, BlowfishButton);
  DDX_Control(exchange, kIdeaId, IdeaButton);
  DDX_Control(exchange, kSaferId, SaferButton);
  DDX_Control(exchange, kRc2Id, Rc2Button);
  DDX_Control(exchange, kRc5Id, Rc5Button);
  DDX_Control(exchange, kGostId, GostButton);
  DDX_Control(exchange, kDesId, DesButton);
  DDX_Control(exchange, kTripleDesId, TripleDesButton);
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
    Settings->Set(kValueName, choice.text);
    break;
  }
  return CPropertyPage::OnApply();
}

void CDefaultAlgo::OnAlgorithmClicked() { SetModified(TRUE); }
