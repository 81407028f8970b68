/*
 * Holds the slices behind one mutex, which is taken for the length of a single call only. insert
 * settles duplicates by file index instead of arrival, so the outcome does not depend on thread
 * timing. entries and replaceEntries are two separate steps: an insert between them would be
 * overwritten.
 */
#include "VLSliceDictionary.h"

#include "VLLog.h"

bool VLSliceDictionary::insert(const std::string &key, Entry entry)
{
    std::filesystem::path leftOut;
    bool kept = true;
    bool duplicate = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // entry is copied in because the duplicate branch still needs it.
        auto [slot, inserted] = entries_.try_emplace(key, entry);
        duplicate = !inserted;
        if (duplicate) {
            // With index 7 stored, an arriving 3 is turned away and an arriving 9 takes the slot.
            // The losing path is copied before the move overwrites it.
            kept = entry.fileIndex > slot->second.fileIndex;
            leftOut = kept ? slot->second.file : entry.file;
            if (kept)
                slot->second = std::move(entry);
        }
    }
    // Logged outside the lock: the log has a lock of its own.
    if (duplicate)
        vlWarn("The file %s was left out: a later file has the same instance number %s.", leftOut.c_str(),
               key.c_str());
    return kept;
}

size_t VLSliceDictionary::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::shared_ptr<VLDicomFile> VLSliceDictionary::objectForKey(const std::string &key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.record;
}

std::shared_ptr<VLDicomFile> VLSliceDictionary::objectForNumber(size_t number) const
{
    // Takes no lock here: objectForKey locks the mutex, which is not recursive.
    return objectForKey(std::to_string(number));
}

std::filesystem::path VLSliceDictionary::fileForNumber(size_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(std::to_string(number));
    return found == entries_.end() ? std::filesystem::path() : found->second.file;
}

VLSliceDictionary::Entries VLSliceDictionary::entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

void VLSliceDictionary::replaceEntries(Entries entries)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_ = std::move(entries);
}
