/*
 * Returns the fixed texts of the credits and legal windows. Each is a single string literal joined
 * from adjacent pieces, so the returned view points at static storage and never dangles. Every
 * line ends in CR LF, the last one included.
 */
#include "shell/notice_texts.h"

namespace shell {

// Starts with a tab and has a line of ten spaces before the cheer; both are shown exactly as
// stored.
std::string_view creditsText() {
    return "\tI wrote this whole program all by myself,\r\n"
           "with no help from anyone, so I take all the credit!\r\n"
           "\r\n"
           "The only fee I ask for this program is a short\r\n"
           "thank-you letter, sent to me by e-mail.\r\n"
           "          \r\n"
           "    G  O        T  A  R  N  W  I  C  K  !\r\n"
           "\r\n"
           "-Marten\r\n"
           "marten@tarnwick.example\r\n";
}

// Empty CR LF lines separate the paragraphs. The last line is the author's e-mail address, the
// same one the credits text ends with.
std::string_view legalText() {
    return "This program is offered as an online deck construction aid for the fans of\r\n"
           "the Gearfront trading card game, which is published by\r\n"
           "Ironleaf Games.\r\n"
           "\r\n"
           "Gearfront, Vorrwarrior and Vorr are trademarks of\r\n"
           "Halden Kell Studios.\r\n"
           "\r\n"
           "The Gearfront universe is owned by Halden Kell Studios\r\n"
           "and used by Ironleaf Games under licence.\r\n"
           "\r\n"
           "All rights in the Gearfront trading card game are\r\n"
           "owned by Ironleaf Games.\r\n"
           "\r\n"
           "Gearfront is (C) Halden Kell Studios. All rights\r\n"
           "reserved.\r\n"
           "\r\n"
           "This program is not officially part of, nor endorsed\r\n"
           "by, Ironleaf Games or Halden Kell Studios.\r\n"
           "\r\n"
           "The names above are used here without permission. Their\r\n"
           "use is not to be taken as a challenge to those rights\r\n"
           "and trademarks.\r\n"
           "\r\n"
           "If anyone has any legal information about this\r\n"
           "program or its use of the names above, please tell me\r\n"
           "by e-mail at:\r\n"
           "marten@tarnwick.example\r\n";
}

}  // namespace shell
