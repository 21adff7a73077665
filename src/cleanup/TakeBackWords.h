/*
 * Gives the repair pass and the kind tests one shared set of word tables and small character and
 * number tests. The single words are compared with W::lower, so entries must be in lower case with
 * straight apostrophes or they will not match. A word may stand in several lists, as "to" and "a"
 * do, because each list answers a different question.
 */
#pragma once

#include "cleanup/TakeBack.h"

#include "dictionary/TextPieces.h"

#include <QHash>

// The words that tell a take-back and its kinds, which the repair pass reads too; not for use outside it.
namespace tolva::TakeBack {
using TextPieces::setOf;

/// The word tables, built once on first use and only read afterwards.
struct Tables {
    // Whole cue phrases, spelled as cueList joins them. After a question these still repair, while
    // "no" or "wait" is read as an answer.
    QSet<QString> repairCues = setOf({"i mean", "i meant", "or rather", "scratch that", "make that", "sorry"});
    // Passed over between the words taken back and the cue, and ignored when standsIn checks
    // whether those words open their sentence.
    QSet<QString> interjections = setOf({"oh", "uh", "um", "ah", "well"});
    // Ordinals, "noon" and "midnight" are in here too, so "fifth" can replace "third". Figures are
    // left to matchesNumber.
    QSet<QString> numberWords = setOf(
        {"zero",       "one",        "two",       "three",      "four",       "five",      "six",       "seven",
         "eight",      "nine",       "ten",       "eleven",     "twelve",     "thirteen",  "fourteen",  "fifteen",
         "sixteen",    "seventeen",  "eighteen",  "nineteen",   "twenty",     "thirty",    "forty",     "fifty",
         "sixty",      "seventy",    "eighty",    "ninety",     "hundred",    "thousand",  "million",   "first",
         "second",     "third",      "fourth",    "fifth",      "sixth",      "seventh",   "eighth",    "ninth",
         "tenth",      "eleventh",   "twelfth",   "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth",
         "eighteenth", "nineteenth", "twentieth", "thirtieth",  "noon",       "midnight"});
    // These join number words without being numbers themselves; with "a" in the list, "half a
    // million" is one number.
    QSet<QString> timeGlue = setOf({"half", "quarter", "past", "to", "and", "o'clock", "oclock", "am", "pm", "a"});
    QSet<QString> colours = setOf(
        {"red", "blue", "green", "yellow", "black", "white", "orange", "purple", "pink", "brown", "grey", "gray"});
    QSet<QString> days = setOf({"today", "tomorrow", "yesterday", "tonight"});
    // After "sorry" such a word addresses someone, and the noun rule refuses it after other cues
    // as well.
    QSet<QString> vocatives =
        setOf({"mom",   "mum",   "mommy", "mummy", "mama",    "dad",        "daddy",     "papa",  "babe",
               "baby",  "honey", "hun",   "love",  "sweetie", "sweetheart", "darling",   "dear",  "guys",
               "man",   "dude",  "mate",  "bro",   "sis",     "pal",        "bud",       "buddy", "sir",
               "ma'am", "madam", "boss",  "team",  "all",     "everyone",   "everybody", "folks", "y'all"});
    // placeCorrection needs one of these right before the name being replaced.
    QSet<QString> placeWords = setOf({"to", "in", "on", "at", "from", "with", "into", "onto", "via"});
    // These may come before the question proper, so "So is it five?" still counts as one.
    QSet<QString> questionLeadIns = setOf({"so", "and", "but", "or", "oh", "ok", "okay", "well", "hey", "then", "also",
                                           "wait", "sorry", "right", "now", "quick", "question"});
    QSet<QString> questionWords = setOf({"what", "when", "where", "which", "who", "whom", "whose", "why", "how",
                                         "what's", "when's", "where's", "who's", "how's"});
    QSet<QString> beOpeners = setOf({"is", "are", "was", "were", "am", "isn't", "aren't", "wasn't", "weren't"});
    // Weaker than questionWords and beOpeners: answersQuestion also looks at the next word before
    // it trusts one of these.
    QSet<QString> auxOpeners =
        setOf({"do",    "does",     "did",   "can",      "could",     "will",    "would", "should",  "shall",
               "have",  "has",      "had",   "may",      "might",     "must",    "don't", "doesn't", "didn't",
               "can't", "couldn't", "won't", "wouldn't", "shouldn't", "haven't", "hasn't"});
    // Contractions such as "it's" are listed because they hold a verb. In standsIn one of these
    // marks a new statement unless it belongs to a relative clause.
    QSet<QString> clauseVerbs =
        setOf({"is",         "are",         "was",       "were",       "will",      "would",   "can",    "could",
               "should",     "shall",       "might",     "must",       "has",       "have",    "had",    "does",
               "do",         "did",         "isn't",     "aren't",     "wasn't",    "weren't", "won't",  "wouldn't",
               "can't",      "couldn't",    "shouldn't", "doesn't",    "don't",     "didn't",  "hasn't", "haven't",
               "he's",       "she's",       "it's",      "that's",     "there's",   "here's",  "what's", "who's",
               "everyone's", "everybody's", "nobody's",  "somebody's", "someone's", "anyone's"});
    // Looked at right after the repair phrase, where "works" or "suits" starts a predicate and so
    // a statement of its own.
    QSet<QString> clauseOpeners =
        setOf({"works",  "work",  "worked", "suits",   "suit",  "sounds", "looks",  "seems",    "fits",
               "gets",   "goes",  "starts", "ends",    "opens", "closes", "begins", "finishes", "arrives",
               "leaves", "lands", "comes",  "happens", "means", "says",   "feels",  "clashes"});
    QSet<QString> subjectPronouns =
        setOf({"i",      "we",    "you",   "he",    "she",     "they",    "i'm",    "i'll",
               "i've",   "i'd",   "we're", "we'll", "we've",   "we'd",    "you're", "you'll",
               "you've", "you'd", "he's",  "she's", "they're", "they'll", "they've"});
    QSet<QString> tagVerbs =
        setOf({"think", "guess", "believe", "suppose", "reckon", "hope",   "bet",      "figure",  "assume",  "say",
               "said",  "mean",  "meant",   "know",    "heard",  "recall", "remember", "thought", "figured", "afraid"});
    QSet<QString> scopeWords =
        setOf({"mondays", "tuesdays", "wednesdays", "thursdays", "fridays", "saturdays", "sundays", "weekends",
               "weekdays", "holidays", "mornings", "afternoons", "evenings", "nights"});
    // Read after "a" or "an", as in "six a day".
    QSet<QString> rateUnits = setOf({"second", "minute", "hour", "day", "night", "week", "month", "year", "person",
                                     "head", "piece", "kilo", "pound", "mile", "litre", "liter", "gallon"});
    // In standsIn "and" and "or" depend on the word after them; the others end the reading and
    // accept the swap.
    QSet<QString> clauseJoins = setOf({"and",   "or",   "nor",      "but",      "so",    "because", "cause", "since",
                                       "if",    "when", "whenever", "before",   "after", "until",   "till",  "unless",
                                       "while", "once", "though",   "although", "as",    "then"});
    // Only hours that can follow "to" in a clock time. "Twenty" is not among them, so "two to
    // twenty" is a range.
    QSet<QString> hourWords = setOf({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                     "eleven", "twelve", "noon", "midnight"});
    QSet<QString> clockWords = setOf({"am", "pm", "o'clock", "oclock"});
    QSet<QString> determiners = setOf({"the", "a", "an", "my", "your", "our", "their", "his", "her", "its"});
};

[[nodiscard]] const Tables& tables();
/// The words after a cue that show it is not one ("i mean it", "no doubt").
[[nodiscard]] const QHash<QString, QSet<QString>>& skipAfter();
/// The function words of the lexicon.
[[nodiscard]] const QSet<QString>& function();
// A colon is not a clause mark, so endsClause does not stop at one.
[[nodiscard]] bool isClauseMark(QChar c);
// Figures only, such as "5" or "5pm"; isNumberish takes spelled-out numbers as well.
[[nodiscard]] bool matchesNumber(const W& w);
/// Where the word at `start` begins once a sign or currency symbol written against it is counted in.
[[nodiscard]] qsizetype withAttachedSign(QStringView text, qsizetype start);

} // namespace tolva::TakeBack
