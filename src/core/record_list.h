#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// An ordered list of records. Records are copied in when added; the pointers the list gives back
// point into its own storage, so callers change fields in place. A pointer stays valid until its
// record is removed or the list emptied. Callers do their own locking.
template <typename Record> class RecordList {
public:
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
    // The count as the 16-bit value the queues have always used.
    [[nodiscard]] std::uint16_t Count() const { return static_cast<std::uint16_t>(count_); }
    [[nodiscard]] std::size_t Size() const { return count_; }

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
