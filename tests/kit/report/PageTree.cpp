/*
 * Turns the page's XML into a tree of owned elements and looks things up in it. Parse follows the
 * reader's tokens with a stack of open elements: a start tag hangs a new child under the innermost
 * one, an end tag closes it, and text goes to all that are open. The returned root is a nameless
 * holder above the page's top element, so searches from it reach that element too.
 */
#include "PageTree.h"

#include <QXmlStreamReader>

namespace pagetree {

std::string Element::Attribute(const std::string& attribute) const {
    const auto found = Attributes.find(attribute);
    return found == Attributes.end() ? std::string() : found->second;
}

// With an attribute but an empty value, an element that lacks the attribute matches as well, since
// Attribute() gives an empty string for it.
const Element* Element::FindFirst(const std::string& name, const std::string& attribute,
                                  const std::string& value) const {
    const auto found = FindAll([&](const Element& e) {
        return e.Name == name && (attribute.empty() || e.Attribute(attribute) == value);
    });
    return found.empty() ? nullptr : found.front();
}

std::unique_ptr<Element> Parse(const std::string& page, std::string& error) {
    QXmlStreamReader xml(QByteArray::fromStdString(page));
    auto root = std::make_unique<Element>();
    std::vector<Element*> open{root.get()};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto element = std::make_unique<Element>();
            element->Name = xml.name().toString().toStdString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                element->Attributes[a.qualifiedName().toString().toStdString()] =
                    a.value().toString().toStdString();
            // The owning pointer is moved into the parent next; the raw one stays good because the
            // element itself does not move.
            Element* raw = element.get();
            open.back()->Children.push_back(std::move(element));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            const std::string text = xml.text().toString().toStdString();
            for (Element* e : open)
                e->Text += text;
            break;
        }
        default:
            break;
        }
    }
    if (xml.hasError()) {
        error = xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber()) +
                ", column " + std::to_string(xml.columnNumber());
        return nullptr;
    }
    return root;
}

} // namespace pagetree
