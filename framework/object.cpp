#include "framework/object.h"

CObject::~CObject() = default;

const char* CObject::RuntimeClassName() const { return "CObject"; }
