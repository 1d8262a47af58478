#include "framework/combo_entries.h"

#include <tuple>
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

// The entries that do not sort after `text` and the rest.
std::pair<NodePtr, NodePtr> SplitAfter(NodePtr node, std::string_view text) {
  if (!node) return {};
  if (platform::CompareNoCase(node->text, text) <= 0) {
    auto [first, rest] = SplitAfter(std::move(node->right), text);
    node->right = std::move(first);
    Update(node);
    return {std::move(node), std::move(rest)};
  }
  auto [first, rest] = SplitAfter(std::move(node->left), text);
  node->left = std::move(rest);
  Update(node);
  return {std::move(first), std::move(node)};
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

std::unique_ptr<ComboEntries::Node> ComboEntries::NewNode(std::string_view text) {
  // xorshift64: the priorities only need to look random to keep the tree flat.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 7;
  seed_ ^= seed_ << 17;
  auto node = std::make_unique<Node>();
  node->text = text;
  node->priority = seed_;
  return node;
}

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

// An insertion walks down once: past the nodes that stay above the new one
// (each of which gains it below), to the subtree that the new node heads,
// split around it. The position follows from the walk.
int ComboEntries::InsertSorted(std::string_view text) {
  NodePtr node = NewNode(text);
  NodePtr* link = &root_;
  int position = 0;
  while (*link && (*link)->priority >= node->priority) {
    Node& above = **link;
    ++above.size;
    if (platform::CompareNoCase(above.text, text) <= 0) {
      position += SizeOf(above.left) + 1;
      link = &above.right;
    } else {
      link = &above.left;
    }
  }
  std::tie(node->left, node->right) = SplitAfter(std::move(*link), text);
  position += SizeOf(node->left);
  Update(node);
  *link = std::move(node);
  return position;
}

int ComboEntries::InsertAt(int index, std::string_view text) {
  if (index < 0 || index > Count()) return -1;
  NodePtr node = NewNode(text);
  NodePtr* link = &root_;
  int offset = index;  // within the subtree at *link
  while (*link && (*link)->priority >= node->priority) {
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
  std::tie(node->left, node->right) = Split(std::move(*link), offset);
  Update(node);
  *link = std::move(node);
  return index;
}

bool ComboEntries::Erase(int index) {
  if (index < 0 || index >= Count()) return false;
  NodePtr* link = &root_;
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
  *link = Merge(std::move((*link)->left), std::move((*link)->right));
  return true;
}

void ComboEntries::Clear() { root_.reset(); }
