// The entries of a combo box's list: texts by position, with insertion at a
// position or in sorted order in O(log n) (an order-statistic treap).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ComboEntries {
 public:
  ComboEntries();
  ~ComboEntries();
  ComboEntries(const ComboEntries&) = delete;
  ComboEntries& operator=(const ComboEntries&) = delete;

  int Count() const;
  // Null when index is out of range.
  const std::string* At(int index) const;
  // Inserts behind every entry that does not sort after `text`, letter case
  // ignored (the platform's comparison); answers the new entry's index.
  int InsertSorted(std::string_view text);
  // Inserts at index (Count() appends); answers index, or -1 out of range.
  int InsertAt(int index, std::string_view text);
  // False when index is out of range.
  bool Erase(int index);
  void Clear();

  struct Node;  // defined with the operations

 private:
  // A node of `text` with the next priority.
  Node* NewNode(std::string_view text);

  // The nodes, in blocks: an entry costs no allocation of its own, and a
  // node never moves once made.
  std::vector<std::unique_ptr<Node[]>> blocks_;
  int usedInLastBlock_ = 0;
  std::vector<Node*> erased_;  // to be used again
  Node* root_ = nullptr;
  // The entry inserted last while nothing else has changed: the notice of an
  // insertion reads it at once, without a walk.
  Node* inserted_ = nullptr;
  int insertedIndex_ = -1;
  uint64_t seed_ = 0x9E3779B97F4A7C15u;
};
