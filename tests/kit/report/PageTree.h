// The report page read back as a tree of elements, so the tests ask for
// sections, cells and plots by their attributes instead of matching text.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagetree {

struct Element {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    std::vector<std::unique_ptr<Element>> Children;
    std::string Text; // all text inside, children's included

    bool Has(const std::string& attribute) const { return Attributes.count(attribute) > 0; }
    std::string Attribute(const std::string& attribute) const;
    // Every element below this one (not itself) that `match` accepts, in document order.
    template <typename Match> std::vector<const Element*> FindAll(Match match) const {
        std::vector<const Element*> found;
        Collect(match, found);
        return found;
    }
    const Element* FindFirst(const std::string& name, const std::string& attribute = "",
                             const std::string& value = "") const;

private:
    template <typename Match> void Collect(Match& match, std::vector<const Element*>& found) const {
        for (const auto& child : Children) {
            if (match(*child))
                found.push_back(child.get());
            child->Collect(match, found);
        }
    }
};

// The page read as XML; null, with the reason in `error`, where it is not well-formed.
std::unique_ptr<Element> Parse(const std::string& page, std::string& error);

} // namespace pagetree
