#include "framework/combo_entries.h"

#include <utility>

#include "platform/codepage.h"

// An implicit treap: a node's position is the size of what lies left of it,
// so insertion by position or by order and lookup by index are O(log n).
struct ComboEntries::Node {
  std::string text;
  uint64_t priority;
  int size = 1;
  std::unique_ptr<Node> left, right;
};

namespace {

using NodePtr = std::unique_ptr<ComboEntries::Node>;

int SizeOf(const NodePtr& node) { return node ? node->size : 0; }

void Update(NodePtr& node) { node->size = 1 + SizeOf(node->left) + SizeOf(node->right); }

// The first `count` entries and the rest.
std::pair<NodePtr, NodePtr> Split(NodePtr node, int count) {
  if (!node) return {};
  if (SizeOf(node->left) >= count) {
    auto [first, rest] = Split(std::move(node->left), count);
    node->left = std::move(rest);
    Update(node);
    return {std::move(first), std::move(node)};
  }
  auto [first, rest] = Split(std::move(node->right), count - SizeOf(node->left) - 1);
  node->right = std::move(first);
  Update(node);
  return {std::move(node), std::move(rest)};
}

NodePtr Merge(NodePtr first, NodePtr second) {
  if (!first) return second;
  if (!second) return first;
  if (first->priority > second->priority) {
    first->right = Merge(std::move(first->right), std::move(second));
    Update(first);
    return first;
  }
  second->left = Merge(std::move(first), std::move(second->left));
  Update(second);
  return second;
}

}  // namespace

ComboEntries::ComboEntries() = default;
ComboEntries::~ComboEntries() = default;

int ComboEntries::Count() const { return SizeOf(root_); }

const std::string* ComboEntries::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  const Node* node = root_.get();
  for (;;) {
    const int leftSize = SizeOf(node->left);
    if (index == leftSize) return &node->text;
    if (index < leftSize) {
      node = node->left.get();
    } else {
      index -= leftSize + 1;
      node = node->right.get();
    }
  }
}

int ComboEntries::InsertSorted(std::string_view text) {
  int position = 0;
  for (const Node* node = root_.get(); node != nullptr;) {
    if (platform::CompareNoCase(node->text, text) <= 0) {
      position += SizeOf(node->left) + 1;
      node = node->right.get();
    } else {
      node = node->left.get();
    }
  }
  return InsertAt(position, text);
}

int ComboEntries::InsertAt(int index, std::string_view text) {
  if (index < 0 || index > Count()) return -1;
  // xorshift64: the priorities only need to look random to keep the tree flat.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 7;
  seed_ ^= seed_ << 17;
  auto node = std::make_unique<Node>();
  node->text = text;
  node->priority = seed_;
  auto [first, rest] = Split(std::move(root_), index);
  root_ = Merge(Merge(std::move(first), std::move(node)), std::move(rest));
  return index;
}

bool ComboEntries::Erase(int index) {
  if (index < 0 || index >= Count()) return false;
  auto [first, rest] = Split(std::move(root_), index);
  auto [erased, after] = Split(std::move(rest), 1);
  root_ = Merge(std::move(first), std::move(after));
  return true;
}

void ComboEntries::Clear() { root_.reset(); }
