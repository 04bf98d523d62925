#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

// An ordered list of records. Records are copied in when added; the pointers the list gives back
// point into its own storage, so callers change fields in place. A pointer stays valid until its
// record is removed or the list emptied. Walk it with range-for; remove records with DeleteIf,
// not during a walk. Callers do their own locking.
template <typename Record> class RecordList {
    struct Node;

public:
    template <typename Value> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<Value>;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Node* node)
            : node_(node)
        {
        }
        reference operator*() const { return *node_; }
        pointer operator->() const { return node_; }
        Iterator& operator++()
        {
            node_ = node_->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            node_ = node_->next;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        Node* node_ = nullptr;
    };
    using iterator = Iterator<Record>;
    using const_iterator = Iterator<const Record>;

    RecordList() = default;
    ~RecordList() { DeleteAll(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    Record* Add(const Record& record)
    {
        auto* node = new Node(record);
        node->prev = last_;
        (last_ != nullptr ? last_->next : first_) = node;
        last_ = node;
        ++count_;
        return node;
    }
    [[nodiscard]] Record* First() const { return first_; }
    [[nodiscard]] Record* Next(Record* record) const { return AsNode(record)->next; }
    void Delete(Record* record)
    {
        Node* node = AsNode(record);
        (node->prev != nullptr ? node->prev->next : first_) = node->next;
        (node->next != nullptr ? node->next->prev : last_) = node->prev;
        --count_;
        delete node;
    }
    // Removes every record for which remove(record) is true; gives how many went.
    template <typename Predicate> std::size_t DeleteIf(Predicate remove)
    {
        std::size_t removed = 0;
        for (Node* node = first_; node != nullptr;) {
            Node* next = node->next;
            if (remove(static_cast<Record&>(*node))) {
                Delete(node);
                ++removed;
            }
            node = next;
        }
        return removed;
    }
    void DeleteAll()
    {
        while (first_ != nullptr)
            Delete(first_);
    }
    // Exchanges the contents of two lists; pointers into either stay valid and follow their
    // records.
    void Swap(RecordList& other) noexcept
    {
        std::swap(first_, other.first_);
        std::swap(last_, other.last_);
        std::swap(count_, other.count_);
    }
    // The count in 16 bits, as the queue records count; a queue holds far fewer records.
    [[nodiscard]] std::uint16_t Count() const { return static_cast<std::uint16_t>(count_); }
    [[nodiscard]] std::size_t Size() const { return count_; }

    [[nodiscard]] iterator begin() { return iterator(first_); }
    [[nodiscard]] iterator end() { return iterator(); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(first_); }
    [[nodiscard]] const_iterator end() const { return const_iterator(); }

private:
    struct Node : Record {
        explicit Node(const Record& record)
            : Record(record)
        {
        }
        Node* prev = nullptr;
        Node* next = nullptr;
    };
    static Node* AsNode(Record* record) { return static_cast<Node*>(record); }

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    std::size_t count_ = 0;
};
