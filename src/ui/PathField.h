#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A one-line field holding a folder's path, which the keyboard can also edit: Return offers
    the typed text (the owner decides whether to take it), Escape puts back the folder while
    there is an edit to undo and otherwise leaves the key to the parent, and an edit not taken
    is dropped when the field loses the focus. Text refused on Return shows in orange until
    it is edited again. */
class PathField final : public juce::TextEditor
{
public:
    PathField();

    /** The folder the field shows when nothing is being edited; ends any edit. */
    void setFolderText (const juce::String& path);

    /** The folder the field shows, whatever is being typed over it. */
    const juce::String& getFolderText() const noexcept    { return folderText; }

    /** Called with the text on Return; true when it was taken. */
    std::function<bool (const juce::String& typed)> onReturn;

    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

private:
    juce::String folderText;

    bool isEdited() const                                  { return getText() != folderText; }
    void showAsRefused (bool refused);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathField)
};
