#include <cstring>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"
#include "report/report.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

constexpr std::size_t total_column_width = 9;

// A node for a system's first completed call, or nullptr when memory runs out.
system_totals* new_totals(const char* system_name, const char* phone, const char* online, long downloads,
                          long uploads) {
    auto* node = static_cast<system_totals*>(allocate_memory(sizeof(system_totals)));
    if (node == nullptr) {
        print_out(msg::no_memory_for_totals);
        return nullptr;
    }
    node->system_name = _dup_chaine(system_name);
    if (node->system_name == nullptr) {
        // A node without its key could never be found again: the call is left out.
        release_memory(node);
        return nullptr;
    }
    node->first_phone = _dup_chaine(phone);
    copy_text(node->online_total, online);
    node->downloads = downloads;
    node->uploads = uploads;
    node->left = node->right = nullptr;
    return node;
}

void merge_call(system_totals& node, const char* online, long downloads, long uploads) {
    copy_text(node.online_total, add_durations(node.online_total, online).text);
    node.downloads += downloads;
    node.uploads += uploads;
}

void write_line(const system_totals& node, text_writer& file) {
    const char* phone = node.first_phone != nullptr ? node.first_phone : "";
    // A total of four or more hour digits is written whole rather than cut.
    const char* format = std::strlen(node.online_total) <= total_column_width ? "\n%-25.25s %15.15s %3ld %3ld %9.9s"
                                                                              : "\n%-25.25s %15.15s %3ld %3ld %s";
    write_format(file, format, node.system_name, phone, node.downloads, node.uploads, node.online_total);
}

}  // namespace

system_totals* insert_totals(system_totals* tree, const char* system_name, const char* phone, const char* online,
                             long downloads, long uploads) {
    system_totals** link = &tree;
    while (*link != nullptr) {
        // strcmp orders by unsigned bytes, a shorter prefix first: one total order for all 256 values.
        int order = std::strcmp((*link)->system_name, system_name);
        if (order == 0) {
            merge_call(**link, online, downloads, uploads);
            return tree;
        }
        link = order < 0 ? &(*link)->right : &(*link)->left;
    }
    *link = new_totals(system_name, phone, online, downloads, uploads);
    return tree;
}

void write_totals(system_totals* tree, text_writer& file) {
    // In-order walk without recursion or a stack (Morris): a tree of any depth, even one chain
    // of systems first called in name order, is written in constant space. Each left subtree's
    // rightmost node is threaded back to its successor on the way down and restored on the way up.
    system_totals* node = tree;
    while (node != nullptr) {
        if (node->left == nullptr) {
            write_line(*node, file);
            node = node->right;
            continue;
        }
        system_totals* before = node->left;
        while (before->right != nullptr && before->right != node) {
            before = before->right;
        }
        if (before->right == nullptr) {
            before->right = node;
            node = node->left;
        } else {
            before->right = nullptr;
            write_line(*node, file);
            node = node->right;
        }
    }
}

void reset_report_state() {
    free_transfers(reports.download_list);
    free_transfers(reports.upload_list);
    // Releasing by rotation keeps the walk free of recursion for a tree of any depth.
    system_totals* node = reports.statistics_tree;
    while (node != nullptr) {
        if (node->left != nullptr) {
            system_totals* left = node->left;
            node->left = left->right;
            left->right = node;
            node = left;
            continue;
        }
        system_totals* right = node->right;
        release_memory(node->system_name);
        release_memory(node->first_phone);
        release_memory(node);
        node = right;
    }
    close_writer(reports.statistics);
    reports.download_list = transfer_list{};
    reports.upload_list = transfer_list{};
    reports.statistics_tree = nullptr;
}

}  // namespace korven
