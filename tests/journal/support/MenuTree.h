#pragma once
// A recording menu tree for the journal's menu builders: items with names, captions, tags,
// handlers and visibility, and a dump that a test compares with a literal.

#include <memory>
#include <string>
#include <vector>

#include "journal/JournalServices.h"

namespace journal_test {

class TMenuNode : public journal::IMenuItem {
public:
    explicit TMenuNode(std::string name, std::string caption = {}, bool separator = false, std::int32_t tag = 0,
                       journal::TMenuClick click = journal::TMenuClick::None)
        : name_(std::move(name)), caption_(std::move(caption)), separator_(separator), tag_(tag), click_(click) {}

    std::string Name() const override { return name_; }
    std::string Caption() const override { return caption_; }
    bool IsSeparator() const override { return separator_; }
    std::int32_t Tag() const override { return tag_; }
    journal::TMenuClick Click() const override { return click_; }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    int Count() const override { return static_cast<int>(items_.size()); }
    IMenuItem* Items(int index) override { return items_.at(static_cast<std::size_t>(index)).get(); }
    IMenuItem* InsertItem(int index, const std::string& caption, std::int32_t tag, journal::TMenuClick click) override {
        return Insert(index, std::make_unique<TMenuNode>("", caption, false, tag, click));
    }
    IMenuItem* InsertSeparator(int index) override { return Insert(index, std::make_unique<TMenuNode>("", "-", true)); }
    void FreeItem(int index) override { items_.erase(items_.begin() + index); }

    // A fixed item the main window's form defines.
    TMenuNode* Fixed(const std::string& name, const std::string& caption) {
        return static_cast<TMenuNode*>(Insert(Count(), std::make_unique<TMenuNode>(name, caption)));
    }
    TMenuNode* FixedSeparator(const std::string& name) {
        return static_cast<TMenuNode*>(Insert(Count(), std::make_unique<TMenuNode>(name, "-", true)));
    }

    // The visible sub-items, one per line: caption, tag and handler for created items
    // ("Water...=7 AnalysisField"), the name for fixed ones; hidden ones in brackets.
    std::vector<std::string> Dump() const {
        static const char* const clicks[] = {"", "AnalysisField", "DiaryField", "CustomLabel", "LabelValues"};
        std::vector<std::string> lines;
        for (const auto& item : items_) {
            std::string line = item->name_.empty() ? item->caption_ + "=" + std::to_string(item->tag_) + " " +
                                                         clicks[static_cast<int>(item->click_)]
                                                   : item->name_;
            lines.push_back(item->visible_ ? line : "[" + line + "]");
        }
        return lines;
    }

private:
    IMenuItem* Insert(int index, std::unique_ptr<TMenuNode> node) {
        return items_.insert(items_.begin() + index, std::move(node))->get();
    }

    std::string name_, caption_;
    bool separator_ = false;
    std::int32_t tag_ = 0;
    journal::TMenuClick click_ = journal::TMenuClick::None;
    bool visible_ = true;
    bool enabled_ = true;
    std::vector<std::unique_ptr<TMenuNode>> items_;
};

}  // namespace journal_test
