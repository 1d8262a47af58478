#include "framework/combo_entries.h"

#include <tuple>
#include <utility>

#include "platform/codepage.h"

// An implicit treap: a node's position is the size of what lies left of it,
// so insertion by position or by order and lookup by index are O(log n).
struct ComboEntries::Node {
  std::string text;
  uint64_t priority;
  int size;
  Node* left;
  Node* right;
};

namespace {

using Node = ComboEntries::Node;

// 14 KiB of nodes a block: small enough for the heap to reuse, where one
// array of them all would be mapped and faulted in afresh for every list.
constexpr int kBlockNodes = 256;

int SizeOf(const Node* node) { return node != nullptr ? node->size : 0; }

void Update(Node* node) { node->size = 1 + SizeOf(node->left) + SizeOf(node->right); }

// The first `count` entries and the rest.
std::pair<Node*, Node*> Split(Node* node, int count) {
  if (node == nullptr) return {nullptr, nullptr};
  if (SizeOf(node->left) >= count) {
    const auto [first, rest] = Split(node->left, count);
    node->left = rest;
    Update(node);
    return {first, node};
  }
  const auto [first, rest] = Split(node->right, count - SizeOf(node->left) - 1);
  node->right = first;
  Update(node);
  return {node, rest};
}

// The entries that do not sort after `text` and the rest.
std::pair<Node*, Node*> SplitAfter(Node* node, std::string_view text) {
  if (node == nullptr) return {nullptr, nullptr};
  if (platform::CompareNoCase(node->text, text) <= 0) {
    const auto [first, rest] = SplitAfter(node->right, text);
    node->right = first;
    Update(node);
    return {node, rest};
  }
  const auto [first, rest] = SplitAfter(node->left, text);
  node->left = rest;
  Update(node);
  return {first, node};
}

Node* Merge(Node* first, Node* second) {
  if (first == nullptr) return second;
  if (second == nullptr) return first;
  if (first->priority > second->priority) {
    first->right = Merge(first->right, second);
    Update(first);
    return first;
  }
  second->left = Merge(first, second->left);
  Update(second);
  return second;
}

}  // namespace

ComboEntries::ComboEntries() = default;
ComboEntries::~ComboEntries() = default;

ComboEntries::Node* ComboEntries::NewNode(std::string_view text) {
  Node* node;
  if (!erased_.empty()) {
    node = erased_.back();
    erased_.pop_back();
  } else {
    if (blocks_.empty() || usedInLastBlock_ == kBlockNodes) {
      blocks_.push_back(std::make_unique<Node[]>(kBlockNodes));
      usedInLastBlock_ = 0;
    }
    node = &blocks_.back()[usedInLastBlock_++];
  }
  // xorshift64: the priorities only need to look random to keep the tree flat.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 7;
  seed_ ^= seed_ << 17;
  node->text.assign(text);
  node->priority = seed_;
  node->size = 1;
  node->left = node->right = nullptr;
  return node;
}

int ComboEntries::Count() const { return SizeOf(root_); }

const std::string* ComboEntries::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  if (index == insertedIndex_) return &inserted_->text;
  const Node* node = root_;
  for (;;) {
    const int leftSize = SizeOf(node->left);
    if (index == leftSize) return &node->text;
    if (index < leftSize) {
      node = node->left;
    } else {
      index -= leftSize + 1;
      node = node->right;
    }
  }
}

// An insertion walks down once: past the nodes that stay above the new one
// (each of which gains it below), to the subtree that the new node heads,
// split around it. The position follows from the walk.
int ComboEntries::InsertSorted(std::string_view text) {
  Node* node = NewNode(text);
  Node** link = &root_;
  int position = 0;
  while (*link != nullptr && (*link)->priority >= node->priority) {
    Node& above = **link;
    ++above.size;
    if (platform::CompareNoCase(above.text, text) <= 0) {
      position += SizeOf(above.left) + 1;
      link = &above.right;
    } else {
      link = &above.left;
    }
  }
  std::tie(node->left, node->right) = SplitAfter(*link, text);
  position += SizeOf(node->left);
  Update(node);
  *link = node;
  inserted_ = node;
  insertedIndex_ = position;
  return position;
}

int ComboEntries::InsertAt(int index, std::string_view text) {
  if (index < 0 || index > Count()) return -1;
  Node* node = NewNode(text);
  Node** link = &root_;
  int offset = index;  // within the subtree at *link
  while (*link != nullptr && (*link)->priority >= node->priority) {
    Node& above = **link;
    ++above.size;
    const int leftSize = SizeOf(above.left);
    if (offset <= leftSize) {
      link = &above.left;
    } else {
      offset -= leftSize + 1;
      link = &above.right;
    }
  }
  std::tie(node->left, node->right) = Split(*link, offset);
  Update(node);
  *link = node;
  inserted_ = node;
  insertedIndex_ = index;
  return index;
}

bool ComboEntries::Erase(int index) {
  if (index < 0 || index >= Count()) return false;
  Node** link = &root_;
  for (;;) {
    Node& at = **link;
    const int leftSize = SizeOf(at.left);
    if (index == leftSize) break;
    --at.size;
    if (index < leftSize) {
      link = &at.left;
    } else {
      index -= leftSize + 1;
      link = &at.right;
    }
  }
  Node* erased = *link;
  *link = Merge(erased->left, erased->right);
  erased->text = std::string();
  erased_.push_back(erased);
  insertedIndex_ = -1;
  return true;
}

void ComboEntries::Clear() {
  blocks_.clear();
  erased_.clear();
  root_ = nullptr;
  insertedIndex_ = -1;
}
