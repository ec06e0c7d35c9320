#pragma once

#include "panels/OverlayPanel.h"

/** The licence agreement in a scrolling, word-wrapped text field under the title
    "LICENSE AGREEMENT". */
class panel_eula final : public OverlayPanel
{
public:
    /** The text is copied into the field and not kept. */
    explicit panel_eula (juce::String licenceText);
    ~panel_eula() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Reaches the text field from the tests; defined there. */
    struct TestAccess;

private:
    friend struct TestAccess;

    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_eula)
};
