// The root of the framework's classes: objects that know their class name.
#pragma once

class CObject {
 public:
  virtual ~CObject();
  virtual const char* RuntimeClassName() const;
};

// Gives a class derived from CObject its own runtime class name.
#define DECLARE_RUNTIME_CLASS(className) \
  const char* RuntimeClassName() const override { return #className; }
