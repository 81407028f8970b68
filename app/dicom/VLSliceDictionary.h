#pragma once

// The slice dictionary: slice records keyed by their instance-number text
// (compared as text, so "7" and "07" are different keys).
//
// Every entry remembers the index of its file in the load's file list. Two
// files with the same key keep the one later in the list, whichever was
// inserted last, so a parallel load files the same series as a sequential
// one; the file left out is named in one log line. Insertion is safe from any
// number of threads at once.

#include "VLDicomFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VLSliceDictionary {
public:
    struct Entry {
        std::shared_ptr<VLDicomFile> record;
        size_t fileIndex = 0;
        std::filesystem::path file;
    };
    using Entries = std::map<std::string, Entry>;

    VLSliceDictionary() = default;
    VLSliceDictionary(const VLSliceDictionary &) = delete;
    VLSliceDictionary &operator=(const VLSliceDictionary &) = delete;

    // Files the entry under key. Returns false when the entry was left out
    // because the key already holds a file later in the list.
    bool insert(const std::string &key, Entry entry);

    size_t count() const;
    std::shared_ptr<VLDicomFile> objectForKey(const std::string &key) const;
    // The record under the decimal text of number (the key of slice number).
    std::shared_ptr<VLDicomFile> objectForNumber(size_t number) const;
    // The file of the entry under the number's key; empty when there is none.
    std::filesystem::path fileForNumber(size_t number) const;

    // A copy of all entries, in key text order.
    Entries entries() const;
    // Replaces every entry (renumbering).
    void replaceEntries(Entries entries);

private:
    mutable std::mutex mutex_;
    Entries entries_;
};
