#include "framework/automation.h"

Automation::~Automation() = default;
