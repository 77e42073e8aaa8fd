// The replies of the kit firmware that the program parses, told by the query
// that asks for them. Each has a fixed shape ended by the prompt, so a reply
// is whole once its last character has come, however its bytes were spaced on
// the line; only free-form replies (the help text, the query console) end
// when the line falls quiet.
#pragma once
#include <string_view>

enum class ReplyForm {
    FreeForm,    // ends when the line is quiet
    PromptOnly,  // "XXhh": ">"
    Reading,     // "R": "hhhh>"
    Scan,        // "A": eight "hhhh " and ">"
    Sample,      // "U": "aahhhh>" or "END.>"
    SampleCount, // "Zhhhh": "N=hhhh>"
    StepBack,    // "-": "aa>"
    Settings,    // "XA": one line of settings and ">"
};

// The form of the reply to a query as the program sends it.
ReplyForm ReplyFormOf(std::string_view query);

enum class ReplyProgress {
    Partial,   // more is to come
    Whole,     // the reply has all its characters and its prompt
    Malformed, // as long as the reply can be, and not of its form: more will not mend it
};

// How far the text received after the query's echo has come. The firmware's
// refusal "?>" is a whole reply to any query.
ReplyProgress ReplyProgressOf(ReplyForm form, std::string_view received);

// How the last reply of a known form ended.
enum class ReplyEnd {
    Whole,   // all its characters and its prompt
    Damaged, // not of its form, or after a damaged echo: read to its end
    TooLate, // not whole within the reply limit: the module stopped answering
};
