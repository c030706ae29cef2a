// The explanations of the import wizard's ten pages, as the wizard's HTML view shows them.

#include "supervisor/import/WordWizard.h"

namespace supervisor {

// The TPage values decide which number gets which text: pgWelcome is 0 and pgImport 9. A new page
// therefore needs its enum value, its case here and a higher PageCount. The texts are fixed and do
// not follow what the user has typed or chosen.
std::string TWordWizard::PageText(int Page) {
    switch (Page) {
        case pgWelcome:
            // The first piece must be a std::string, because + cannot join two plain literals.
            // Literals that merely follow each other are joined by the compiler without a gap, so
            // each needs its own space at the end.
            return std::string("Welcome to the Word to Dravona wizard.") + "<P>" +
                   "This wizard can help you if you have many dreams stored in a Word or WordPerfect document. "
                   "However, you may need to make some minor changes to the document. This will enable this Wizard "
                   "to tell one dream from another and to recognize the various parts of a dream.";
        case pgIntro:
            return std::string("You are advised to save a copy of the document to a flat text format (ascii) and "
                               "then to open that copy.") +
                   "<P>" +
                   "Because this Wizard currently only accepts a flat text file you will loose rich text formatting "
                   "like bold and italic. If that's important to you should not use this wizard but use copy and "
                   "paste instead." +
                   "<P>" +
                   "This Wizard will explain step by step how to transfer dreams from Word or WordPerfect to "
                   "Dravona.If you want to see an example, you can push the <I>Example</I> button anytime.";
        case pgDreams:
            // The suggested text is DefaultDreamToken, which itself ends in ^p. The promise about
            // lines holding only spaces rests on OpenDocument, which tidies blank lines before it
            // looks for the token.
            return std::string("To help the wizard separate one dream from another you are advised to insert the "
                               "suggested text below just <B>before the start of each dream</B>.<P>If you know what "
                               "you're doing you can also choose another piece of text, as long as it will uniquely "
                               "separate one dream from another.") +
                   "<H2>Advanced</H2>" +
                   "Tip: you can use linebreaks as part of a separator. Just enter ^p to represent a linebreak.<P>"
                   "Working with linebreaks usually means that you will need to make very few adjustments to a "
                   "document, but please take note that just because you may forget that linebreaks are there, the "
                   "Wizard will always note them." +
                   "<P>" +
                   "To make working with linebreaks easier, the Wizard will automatically remove all spaces from "
                   "lines that look like a linebreak though actually contain spaces. This means you do not have to "
                   "worry about spaces interfering with the use of linebreaks as separators.";
        case pgParts:
            // The sample line assumes all five parts checked, in their first order, each ended by
            // a semicolon. The first semicolon ends the date, the second an empty time, the third
            // an empty title and the fourth the description, which leaves the notes. The advice to
            // uncheck a part cannot apply to the date, whose box is disabled.
            return "This wizards expects a dream to consist of:<P><UL><LI>A date. This is the required part.<LI>A "
                   "time.<LI>A title.<LI>The description of the dream.<LI>Notes about the dream</UL><P>To prepare a "
                   "dream for importing into Dravona, the above parts need to be terminated by a separator character. "
                   "In the text boxes below you can enter which terminator characters you want to use. Suggested is "
                   "the ; character, but you can chose anything you want to, even tokens consisting of multiple "
                   "characters. Just make sure that the text token is not used in the original text of the dream.<P>"
                   "When for a specific dream a part of the dream is missing you still need to insert the chosen "
                   "separator to indicate that the part is empty. For example, when the time and title are missing "
                   "you would get: Some date;;;The description;Some notes.<P>When a specific part is systematically "
                   "missing from your recorded dreams, uncheck it. The wizard will not try to find that part so you "
                   "will have to do less editing.";
        case pgDate:
            // One format serves the whole document because the wizard hands a single DateFormat()
            // to the reader; a dream whose date cannot be read is skipped by the import.
            return "One last issue: the date has to be one of the formats as listed below. You need to choose one "
                   "format, then stick with it throughout the whole document.";
        case pgIntermezzo:
            // The choices live only in the TWordWizard object, and a new one starts with the
            // constructor's defaults. That is why the user is told to enter them again.
            return "Now that you made your choice of dream start indicators, terminator characters and date format, "
                   "prepare your document for processing by this wizard. If you want you can close this program and "
                   "continue later.<P>Make sure that when you restart this Wizard you reset the choices you made so "
                   "the Wizard knows what it is expected to do.";
        case pgTest:
            // The test run stores no dreams, but it does clean the blank lines of the chosen
            // document.
            return "The Wizard will do a test run first, to check if you coded the document correctly.<P>When you "
                   "push the <I>Test</I> button the Wizard will ask you for the name and location of the flat text "
                   "document containing your dreams.";
        case pgLanguage:
            // Finish is not possible without a language; Prepare has already selected the first
            // one when the list is not empty.
            return "Please select the language you wrote these dreams in.";
        case pgChapters:
            // The page may be skipped only while Notes is unchecked; otherwise Finish answers with
            // NotesWithoutChapterMessage when no chapter is chosen.
            return "If you made notes about your dreams, they will be stored in one of the analysis chapters listed "
                   "below. Chose the one you like. If you don't have notes, skip to the following page.";
        case pgImport:
            // The document is asked for again because Finish opens and reads it anew and does not
            // depend on an earlier test run.
            return "The Wizard will now actually import the document into the Dravona database. Press the button "
                   "just below. You will be asked for the document containing the dreams.";
        default:
            // Not reached for the wizard's own page_, which NextPage and PreviousPage keep between
            // 0 and 9.
            return std::string();
    }
}

}  // namespace supervisor
