/*
 * Keeps a call's file transfers in a singly linked list, appended at the tail in constant time,
 * counted by walking it and freed with both texts of each entry.
 */
#include "report/reports.h"

#include "base/files.h"
#include "base/losses.h"
#include "base/memory.h"

namespace korven {

transfer_state transfers{};

void append_transfer(transfer_list& list, const char* file_name, const char* protocol, std::int16_t cps) {
    auto* entry = static_cast<transfer_entry*>(allocate_memory(sizeof(transfer_entry)));
    if (entry == nullptr) {
        note_loss(lost_transfer);  // the counts of the call's transfers are short
        return;
    }
    entry->file_name = _dup_chaine(file_name);
    entry->protocol = _dup_chaine(protocol);
    // The entry is still linked, so readers of the list must expect a null file name or protocol.
    if (entry->file_name == nullptr || entry->protocol == nullptr) {
        note_loss(lost_transfer);  // the transfer is counted, but its texts are missing
    }
    entry->cps = cps;
    entry->next = nullptr;
    if (list.head == nullptr) {
        list.head = entry;
    } else {
        list.tail->next = entry;
    }
    list.tail = entry;
}

long count_transfers(const transfer_list& list) {
    long count = 0;
    for (const transfer_entry* entry = list.head; entry != nullptr; entry = entry->next) {
        ++count;
    }
    return count;
}

void free_transfers(transfer_list& list) {
    for (transfer_entry* entry = list.head; entry != nullptr;) {
        // Read before the entry is released, as its memory must not be touched afterwards.
        transfer_entry* next = entry->next;
        release_memory(entry->file_name);
        release_memory(entry->protocol);
        release_memory(entry);
        entry = next;
    }
    // Clears head and tail, so the list can be filled again and a second call frees nothing.
    list = transfer_list{};
}

}  // namespace korven
