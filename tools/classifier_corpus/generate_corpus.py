#!/usr/bin/env python3
"""Writes the window-text classifier's training corpus.

Every window is built as the accessibility client sees it: a list of element
texts (buttons, tabs, headings, paragraphs, list rows), each marked inline or
block. Apps, sites, people and products have invented names. Each window is
written twice, in the two ways the client joins element texts: glued with no
separator ("InboxComposeReply all"), and with a line break around block
elements and a space between inline ones.

    generate_corpus.py <output folder> [--per-label N]

The output is the same for the same arguments (fixed seed); the trainer reads
it: one file per label, one text per line, "\\n" for a line break, "\\\\" for a
backslash, "(empty)" for an empty window.
"""

import argparse
import os
import random

SEED = 61021
R = random.Random(SEED)


def pick(pool, k=None):
    if k is None:
        return R.choice(pool)
    return R.sample(pool, min(k, len(pool)))


def maybe(p=0.5):
    return R.random() < p


# --- invented names ----------------------------------------------------------

ONSETS = ["b", "br", "c", "cl", "d", "dr", "f", "fl", "g", "gr", "h", "j", "k", "kr", "l", "m", "n",
          "p", "pl", "qu", "r", "s", "sk", "sn", "st", "t", "tr", "v", "w", "z", "zh", "ph", "th"]
NUCLEI = ["a", "e", "i", "o", "u", "ai", "ea", "oo", "ou", "y", "ia", "eo"]
CODAS = ["", "", "n", "r", "l", "x", "m", "sh", "nd", "rk", "ck", "ve", "ss", "t", "ly", "ra", "zo", "ix"]


def word_name(syllables=None):
    n = syllables or R.choice([1, 2, 2, 2, 3])
    return "".join(R.choice(ONSETS) + R.choice(NUCLEI) for _ in range(n - 1)) + \
        R.choice(ONSETS) + R.choice(NUCLEI) + R.choice(CODAS)


def brand():
    name = word_name().capitalize()
    style = R.random()
    if style < 0.15:
        return name + pick(["ly", "ify", "io", "hub", "base", "box", "go"])
    if style < 0.25:
        return name + " " + pick(["Labs", "Studio", "Pro", "One", "Plus", "HQ", "X"])
    return name


def domain(name=None):
    name = (name or brand()).lower().replace(" ", "")
    return name + pick([".com", ".com", ".io", ".net", ".org", ".app", ".co", ".dev", ".news", ".shop"])


FIRST = ["Ava", "Ben", "Chloe", "Dev", "Elif", "Farid", "Greta", "Hiro", "Ines", "Jonas", "Kemi", "Liam",
         "Mara", "Nico", "Oona", "Pavel", "Quinn", "Rosa", "Sami", "Tess", "Umar", "Vera", "Wes", "Xia",
         "Yara", "Zane", "Bruno", "Carla", "Dario", "Esme", "Felix", "Gwen", "Hugo", "Ida", "Jules", "Kai",
         "Lena", "Milo", "Nadia", "Otto", "Priya", "Ravi", "Sofia", "Theo", "Uma", "Viktor", "Wren"]


def person():
    return R.choice(FIRST) + (" " + word_name().capitalize() if maybe(0.6) else "")


def handle():
    return "@" + word_name().lower() + (str(R.randint(1, 999)) if maybe(0.4) else "")


def time_text():
    if maybe(0.5):
        return "%d:%02d %s" % (R.randint(1, 12), R.randint(0, 59), pick(["AM", "PM"]))
    return "%02d:%02d" % (R.randint(0, 23), R.randint(0, 59))


def date_text():
    month = pick(["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
                  "January", "March", "June", "September", "October"])
    return pick(["%s %d" % (month, R.randint(1, 28)), "%s %d, %d" % (month, R.randint(1, 28), R.randint(2019, 2027)),
                 "%d %s" % (R.randint(1, 28), month), "%d/%d/%d" % (R.randint(1, 12), R.randint(1, 28), R.randint(20, 27))])


def money():
    cur = pick(["$", "€", "£", "", "USD ", "CHF "])
    return "%s%s.%02d" % (cur, "{:,}".format(R.randint(1, 2400)), R.randint(0, 99))


def count():
    return pick(["%d" % R.randint(2, 999), "%.1fK" % (R.random() * 900 + 1), "%.1fM" % (R.random() * 20 + 1),
                 "{:,}".format(R.randint(1000, 99999))])


# --- prose ------------------------------------------------------------------

TOPICS = {
    "science": ["researchers", "the study", "cells", "the telescope", "a new species", "the climate model",
                "ocean currents", "the enzyme", "particles", "the experiment", "volcanic soil", "bacteria",
                "the survey", "migrating birds", "the coral reef", "ancient pollen", "the glacier"],
    "history": ["the empire", "medieval farmers", "the treaty", "the revolution", "early printers",
                "the merchant guild", "the railway", "colonial ports", "the archive", "the dynasty",
                "the old harbour", "wartime factories", "the monastery"],
    "society": ["city councils", "young voters", "the housing market", "public libraries", "commuters",
                "the school board", "rural clinics", "renters", "the new law", "local newspapers",
                "volunteers", "the census", "small businesses"],
    "tech": ["the startup", "battery makers", "the open standard", "chip designers", "the new phone",
             "regulators", "the search engine", "cloud providers", "the privacy rule", "the satellite network",
             "engineers", "the algorithm"],
    "health": ["doctors", "the clinical trial", "sleep", "the vaccine", "patients", "daily walking",
               "the diet", "nurses", "the hospital", "chronic pain", "the brain", "children"],
    # Articles are read whatever they are about: journeys, money, food, games.
    "travel": ["rail operators", "night trains", "budget airlines", "travellers", "the tourist board", "holidaymakers",
               "the ferry company", "the airport", "sleeper services", "cruise lines", "backpackers"],
    "money": ["investors", "the central bank", "pension funds", "the stock market", "shoppers", "retailers",
              "mortgage lenders", "tech shares", "the bond market", "online shops"],
    "leisure": ["streaming services", "the football club", "video game studios", "fans", "the chef", "restaurants",
                "the band", "the film studio", "board game cafes", "the league"],
    "culture": ["the novelist", "the museum", "the festival", "the painter", "the composer", "theatre",
                "the film director", "the poet", "the exhibition", "the orchestra", "the architect"],
}
VERBS = ["changed", "shaped", "questioned", "explained", "revealed", "improved", "threatened", "doubled",
         "reshaped", "challenged", "supported", "measured", "tracked", "reduced", "transformed", "delayed"]
OBJECTS = ["the way people live", "decades of assumptions", "the local economy", "how we think about risk",
           "the balance of power", "long-held beliefs", "the price of food", "everyday habits",
           "the results of earlier work", "a generation of workers", "the rules of the game",
           "the shape of the coastline", "public trust", "the cost of energy"]
CONNECT = ["However,", "Meanwhile,", "In the end,", "For years,", "According to the report,", "Still,",
           "At the same time,", "By contrast,", "Even so,", "As a result,", "In recent months,",
           "Critics argue that", "Supporters say", "It turns out that", "Historians note that"]
TAILS = ["than anyone expected", "over the past decade", "in ways that are still debated",
         "across the region", "for the first time", "without much notice", "in almost every case",
         "despite the cost", "according to new data", "by a wide margin", "in the long run"]


def sentence(topic=None):
    topic = topic or pick(list(TOPICS))
    subject = pick(TOPICS[topic])
    parts = []
    if maybe(0.4):
        parts.append(pick(CONNECT))
    parts += [subject, pick(VERBS), pick(OBJECTS)]
    if maybe(0.6):
        parts.append(pick(TAILS))
    s = " ".join(parts)
    if maybe(0.25):
        s += ", and " + pick(TOPICS[topic]) + " " + pick(VERBS) + " " + pick(OBJECTS)
    if maybe(0.15):
        s += ", said " + person()
    return s[0].upper() + s[1:] + pick([".", ".", ".", "?", "!"] if maybe(0.1) else ["."])


# Ordinary written English, so that running prose is not a sign of any one label.
PLAIN = [
    "The first thing you notice when you arrive is the smell of salt and diesel drifting up from the harbour.",
    "She had kept every ticket stub from every concert she had ever been to, filed by year in a shoebox.",
    "Most of the people we spoke to said they had never heard of the programme until a neighbour mentioned it.",
    "It took nearly a decade of careful work before the results could be published.",
    "If you have ever tried to fold a fitted sheet, you will know exactly what I mean.",
    "The bridge was closed for repairs for most of the summer, which meant a long detour through the hills.",
    "There are good reasons to be cautious, but there are also reasons for hope.",
    "He walked to work every day for thirty years and claims he never once took the same route twice.",
    "The report, which runs to more than two hundred pages, makes for uncomfortable reading.",
    "What began as a small experiment in a garage has grown into something much larger.",
    "None of this would have been possible without the volunteers who gave up their weekends.",
    "The weather turned just as we reached the top, so we saw nothing but cloud.",
    "Prices have risen sharply since the spring, and many families are cutting back on small luxuries.",
    "In the old days the whole village would gather in the square when the harvest was brought in.",
    "The instructions were clear enough, but nobody seemed to have read them.",
    "I still remember the first time I heard that song on the radio in my parents' kitchen.",
    "After the storm, the beach was covered in driftwood, seaweed and the occasional lost shoe.",
    "The new rules come into force next month and apply to anyone who rents out a property.",
    "Nobody expected the smallest team in the league to make it this far.",
    "Her grandfather had built the house with his own hands, one stone at a time.",
    "You can usually tell how old a tree is by counting the rings, though there are exceptions.",
    "The company says the delay was caused by a shortage of parts, not by a lack of demand.",
    "We spent the afternoon wandering between market stalls, tasting cheese and arguing about olives.",
    "Teachers say the biggest change has been in how much time pupils spend reading on screens.",
    "The museum is free to enter, although donations are welcome.",
    "By the time the train pulled in, the platform was so crowded that some people gave up and went home.",
    "There is something calming about watching bread rise in a warm kitchen.",
    "The plan looked simple on paper, but it ran into trouble almost immediately.",
    "Local residents have been campaigning for a new crossing outside the school for years.",
    "It is worth remembering that the first version of almost everything was worse than what came after.",
]


def paragraph(topic=None, n=None):
    return " ".join(pick(PLAIN) if maybe(0.4) else sentence(topic) for _ in range(n or R.randint(2, 6)))


CHAT_LINES = ["are you coming tonight", "can you send me the file", "sounds good to me", "haha yes",
              "I'll be there in ten minutes", "did you see the new draft", "thanks so much!", "running late sorry",
              "what time works for you", "let me check and get back to you", "ok see you then", "lol",
              "can we move it to tomorrow", "just landed", "where did you park", "love this",
              "who is bringing the cake", "I pushed the changes", "meeting moved to 3", "call me when you can",
              "here's the link", "that's hilarious", "on my way", "happy birthday!!", "did it work?",
              "can you review this before lunch", "the client liked it", "no worries", "good morning team",
              "I think we need another week", "ping me later", "miss you", "sent the invoice",
              "is the printer working again", "grabbing coffee anyone want some", "nice work everyone"]


def chat_line():
    line = pick(CHAT_LINES)
    if maybe(0.3):
        line += " " + pick(CHAT_LINES)
    return line[0].upper() + line[1:] if maybe(0.6) else line


# --- elements and joining ----------------------------------------------------

def I(*texts):
    """Inline elements (buttons, links, labels)."""
    return [(t, False) for t in texts if t]


def B(*texts):
    """Block elements (headings, paragraphs, rows)."""
    return [(t, True) for t in texts if t]


def glued(elements):
    return "".join(t for t, _ in elements)


def separated(elements):
    out = []
    previous_block = None
    for text, block in elements:
        if out:
            out.append("\n" if block or previous_block else " ")
        out.append(text)
        previous_block = block
    return "".join(out)


BROWSERS = ["Wayfarer", "Orbit Browser", "Lumen", "Fennec Nightly", "Kestrel", "Brisk", "Palisade", "Veld"]


def browser(site_domain, title, content, path=None):
    """A browser window around a page: tabs, toolbar, address, bookmarks, then the page."""
    tabs = [title] + [pick([sentence()[:40], brand() + " - " + pick(["Home", "Login", "Search", "Dashboard"]),
                            "New Tab", "Untitled", brand(), date_text() + " " + brand()]) for _ in range(R.randint(0, 4))]
    R.shuffle(tabs)
    address = "https://" + ("www." if maybe(0.3) else "") + site_domain + (path or pick(
        ["/", "/" + word_name(), "/%s/%s" % (word_name(), R.randint(100, 99999)), "/en/" + word_name()]))
    chrome = I(*tabs) + I(pick(["New Tab", "+", ""]), "Back", "Forward", pick(["Reload", "Refresh"]))
    chrome += I(pick([address, address.replace("https://", ""), site_domain]))
    if maybe(0.5):
        chrome += I(*pick(["Bookmarks", "Extensions", "Downloads", "Profile", "Menu", "Share", "Reader View",
                            "Sidebar", "History"], R.randint(1, 4)))
    if maybe(0.3):
        chrome += I(*[brand() for _ in range(R.randint(1, 5))])  # bookmarks bar
    window = chrome + content if maybe(0.8) else content + chrome
    if maybe(0.3):
        window = I(pick(BROWSERS)) + window
    return window


def app(name, content):
    head = I(name) if maybe(0.8) else []
    if maybe(0.4):
        head += I(*pick(["File", "Edit", "View", "Window", "Help", "Go", "Tools", "Format"], R.randint(2, 6)))
    return head + content


def site_nav(items):
    return I(*pick(items, R.randint(3, min(8, len(items)))))


def footer():
    if not maybe(0.5):
        return []
    return I(*pick(["About", "Contact", "Privacy", "Terms", "Careers", "Help", "Cookie settings", "Accessibility",
                    "Sitemap", "Advertise", "© %d %s" % (R.randint(2018, 2027), brand())], R.randint(2, 6)))


def cookie_banner():
    if not maybe(0.15):
        return []
    return B("We use cookies to improve your experience.") + I("Accept all", "Reject", "Manage preferences")


# --- classes ----------------------------------------------------------------

def reading():
    topic = pick(list(TOPICS))
    kind = R.random()
    site = brand()
    title = sentence(topic).rstrip(".?!")
    if len(title) > 90:
        title = title[:90].rsplit(" ", 1)[0]
    if kind < 0.15:  # the top of an article: headline, standfirst, byline
        content = I(site) if maybe(0.5) else []
        content += B(title, sentence(topic)) + I("By " + person(), pick(["%d min read" % R.randint(2, 30), date_text()]),
                                                pick(["Share", "Save", "Listen", "Comments", ""]))
        if maybe(0.4):
            content += B(sentence(topic))
        return browser(domain(site), title, content)
    if kind < 0.45:  # news or magazine article
        body = B(*[paragraph(topic) for _ in range(R.randint(2, 9))])
        content = I(site) + site_nav(["News", "World", "Politics", "Business", "Science", "Culture", "Opinion",
                                      "Sport", "Health", "Subscribe", "Sign in", "Newsletters", "Podcasts"])
        content += B(title) + I(pick(["By " + person(), person()]), date_text(),
                                pick(["%d min read" % R.randint(3, 25), "Updated " + time_text(), ""]),
                                pick(["Share", "Save", "Listen to this article", ""]))
        content += body
        if maybe(0.4):
            content += B("Related") + B(*[sentence(topic)[:70] for _ in range(R.randint(2, 5))])
        content += cookie_banner() + footer()
        return browser(domain(site), title + " | " + site, content)
    if kind < 0.6:  # encyclopedia
        content = I(site, "Search " + site, "Main page", "Contents", "Random article", "Talk", "Read", "Edit",
                    "View history") + B(title.split(" ")[0].capitalize() + " " + word_name(),
                                        "From " + site + ", the free encyclopedia")
        for _ in range(R.randint(2, 6)):
            content += B(pick(["History", "Background", "Etymology", "Description", "Legacy", "Reception",
                               "Overview", "Distribution", "Early years"])) + B(paragraph(topic))
        content += B("See also", "References", "External links")
        return browser(domain(site), title + " - " + site, content, "/wiki/" + word_name().capitalize())
    if kind < 0.72:  # help centre or manual page
        product = brand()
        content = I(product + " Help Center", "Search help articles") + B(
            pick(["How to", "Getting started with", "Troubleshooting", "Understanding", "Set up"]) + " " +
            pick(["your account", "sharing", "backups", "notifications", "the dashboard", "offline mode",
                  "family plans", "exports"]))
        for _ in range(R.randint(2, 6)):
            content += B("%d. %s" % (R.randint(1, 9), paragraph(None, 1))) if maybe(0.5) else B(paragraph(None, 2))
        content += I("Was this article helpful?", "Yes", "No") + footer()
        return browser(domain(product), title, content)
    if kind < 0.86:  # e-book or document reader
        book = " ".join(word_name().capitalize() for _ in range(R.randint(1, 3)))
        content = B("Chapter %d" % R.randint(1, 40), *[paragraph(topic) for _ in range(R.randint(2, 6))])
        content += I("Page %d of %d" % (R.randint(1, 300), R.randint(300, 600)), pick(["Aa", "Contents", "Bookmark", "Highlight"]))
        return app(pick(["Bookshelf", "Pagewise", "Inkwell Reader", brand() + " Books"]), I(book) + content)
    # blog or newsletter
    content = I(site, "Subscribe", "Sign in") + B(title, "Posted by " + person() + " on " + date_text())
    content += B(*[paragraph(topic, R.randint(2, 5)) for _ in range(R.randint(1, 5))])
    content += I("%s comments" % R.randint(0, 300), "Like", "Share") + footer()
    return browser(domain(site), title, content)


SHOWS = ["Night", "Harbor", "Crown", "Signal", "Echo", "Summer", "Last", "Iron", "Paper", "Midnight", "Frontier",
         "Hollow", "Neon", "Wild", "Silent", "Golden", "Broken", "Blue", "Lost", "Velvet"]
NOUNS = ["Kingdom", "Detectives", "House", "Coast", "Protocol", "Gardens", "Circus", "Run", "Hearts", "Files",
         "Dynasty", "Heist", "Valley", "Academy", "Diaries", "Empire", "Games", "Island", "Road", "Tapes"]


def show():
    return pick(["The ", ""]) + pick(SHOWS) + " " + pick(NOUNS)


def video_title():
    return pick(["I tried %s for 30 days" % pick(["cold showers", "waking up at 5", "only cooking rice", "running daily"]),
                 "%s | Official Trailer" % show(), "Top %d %s moments" % (R.randint(5, 50), show()),
                 "%s reacts to %s" % (word_name().capitalize(), show()), "Funniest cat fails compilation",
                 "%s - %s (Live)" % (person(), show()), "Speedrun world record %s" % word_name(),
                 "%s full match highlights" % show(), "Lofi beats to study to", "We built a %s in %d hours" % (
                     pick(["treehouse", "castle", "robot", "boat"]), R.randint(2, 72))])


def entertainment():
    kind = R.random()
    site = brand()
    if kind < 0.22:  # video page
        title = video_title()
        content = I(site, "Home", "Shorts", "Subscriptions", "Search") + B(title)
        content += I(word_name().capitalize() + pick(["TV", " Official", " Gaming", ""]), count() + " subscribers",
                     "Subscribe", count() + " views", date_text(), "Like", count(), "Share", "Download", "Save", "Clip")
        if maybe(0.6):
            content += B(paragraph("culture", R.randint(1, 3)))
        content += I(pick(["Up next", "Autoplay"])) + B(*[video_title() for _ in range(R.randint(2, 8))])
        if maybe(0.7):
            content += I("%s Comments" % count(), "Sort by")
            for _ in range(R.randint(1, 6)):
                content += I(handle(), "%d %s ago" % (R.randint(1, 11), pick(["days", "months", "hours"]))) + B(
                    pick([chat_line(), "this is the best part " + time_text(), "who's watching in %d" % R.randint(2020, 2027),
                          "I can't stop laughing", "the ending got me", sentence()])) + I(count(), "Reply")
        content += I(pick(["0:%02d / %d:%02d" % (R.randint(0, 59), R.randint(1, 59), R.randint(0, 59)), "Live", ""]))
        return browser(domain(site), title + " - " + site, content, "/watch?v=" + word_name())
    if kind < 0.36:  # streaming service
        content = I(site, "Home", pick(["Series", "TV Shows"]), "Movies", pick(["My List", "Watchlist"]), "Search", "Profile")
        for row in pick(["Continue Watching", "Trending Now", "Top 10 Today", "Because you watched " + show(),
                         "New Releases", "Award-winning dramas", "Comedies", "Documentaries"], R.randint(2, 5)):
            content += B(row) + I(*[show() for _ in range(R.randint(3, 8))])
        if maybe(0.5):
            content += B(show()) + I("Play", "More Info", "Season %d" % R.randint(1, 8), "Episode %d" % R.randint(1, 12),
                                     "Trailer") + B(paragraph("culture", 2))
        if maybe(0.4):
            content += I("Episodes", "Season %d" % R.randint(1, 6))
            for episode in range(1, R.randint(3, 13)):
                content += B(pick(["%d. " % episode, "S%dE%d " % (R.randint(1, 6), episode), "Episode %d: " % episode]) + show(),
                             "%d min" % R.randint(20, 60) if maybe(0.5) else "%d:%02d" % (R.randint(20, 59), R.randint(0, 59)))
                if maybe(0.3):
                    content += B(sentence("culture"))
        return browser(domain(site), site, content) if maybe(0.6) else app(site, content)
    if kind < 0.52:  # social feed
        content = I(site, "Home", "Explore", "Notifications", "Messages", "For you", "Following", "Post")
        for _ in range(R.randint(2, 8)):
            content += I(person(), handle(), "%d%s" % (R.randint(1, 59), pick(["m", "h", "d"]))) + B(
                pick([chat_line(), sentence(), "this meme is me every monday", "new video out now!",
                      "unpopular opinion: %s is overrated" % show(), "POV: you forgot your headphones",
                      "can't believe what happened in the last episode of " + show()])) + I(
                count(), count(), count(), pick(["Repost", "Like", "Reply", "Share"]))
        content += B("Trending") + I(*["#" + word_name() for _ in range(R.randint(2, 6))])
        return browser(domain(site), "Home / " + site, content)
    if kind < 0.62:  # lyrics or meme page
        if maybe(0.5):
            song = show()
            lines = [pick(["Oh", "And", "Baby", "Tonight", "I", "We"]) + " " + pick(
                ["keep on dancing", "never let you go", "run through the fire", "feel the rhythm", "lost my heart",
                 "sing it loud", "dream about the ocean", "hold on tonight", "are young forever", "chase the summer"])
                     for _ in range(R.randint(6, 24))]
            content = I(site, "Lyrics", "Artists", "Charts") + B(song + " Lyrics", person()) + I(
                "Album", show(), "Play", pick(["Verse 1", "[Chorus]", ""])) + B(*lines)
            return browser(domain(site), song + " lyrics", content)
        content = I(site, "Hot", "Trending", "Fresh", "Upload")
        for _ in range(R.randint(2, 6)):
            content += B(pick(["When the code works on the first try", "Me explaining my weekend plans",
                               "Nobody: Absolutely nobody: My cat:", "That feeling when Friday hits",
                               "Dogs vs cats round %d" % R.randint(2, 9), chat_line()])) + I(
                count() + " points", count() + " comments", "Upvote", "Share")
        return browser(domain(site), site + " - funny pictures", content)
    if kind < 0.74:  # forum thread about hobbies or games
        game = show()
        content = I(site, "Forums", "New posts", "Search") + B(
            pick(["Best build for", "Anyone else stuck on", "Theory about", "Rank the seasons of", "Spoilers:"]) + " " + game)
        for _ in range(R.randint(2, 7)):
            content += I(handle(), date_text()) + B(pick([chat_line(), sentence("culture"), "just beat the final boss",
                                                         "the soundtrack is amazing", "patch %d.%d nerfed everything" % (
                                                             R.randint(1, 9), R.randint(0, 9))])) + I(
                count(), "Reply", "Quote")
        return browser(domain(site), game + " | " + site, content)
    if kind < 0.8:  # sport: live scores, commentary, tables
        home, away = word_name().capitalize() + pick([" City", " Rovers", " FC", " Athletic"]), word_name().capitalize() + pick(
            [" United", " Wanderers", " SC", " Hawks", " Tigers"])
        content = I(site + pick([" Sport", " Sports", ""]), *pick(["Live", "Scores", "Fixtures", "Results", "Standings",
                                                                 "Highlights", "Transfers", "Fantasy"], R.randint(2, 5)))
        content += B("%s %d–%d %s" % (home, R.randint(0, 5), R.randint(0, 5), away), pick(["Half time", "Full time", "%d'" % R.randint(1, 90), "Live"]))
        for _ in range(R.randint(0, 12)):
            content += B("%d' %s" % (R.randint(1, 95), pick(["Goal for %s!" % pick([home, away]), "Free kick in a dangerous area.",
                                                            "Booked for a late tackle.", "Great save from the keeper!",
                                                            "Substitution for %s." % pick([home, away]), "The crowd is on its feet.",
                                                            "Shot goes just wide.", "VAR check for a penalty."])))
        if maybe(0.4):
            content += B("Table") + I(*["%d %s %d" % (i, word_name().capitalize(), R.randint(10, 80)) for i in range(1, R.randint(4, 10))])
        if maybe(0.3):
            content += B(*[handle() + " " + pick(["what a game", "ref is a joke", "we're going up!!", chat_line()]) for _ in range(R.randint(1, 5))])
        return browser(domain(site), "%s v %s live" % (home, away), content) if maybe(0.7) else app(site, content)
    if kind < 0.86:  # game screen
        game = show()
        content = I(game) + pick([
            I("Press Start", "New Game", "Continue", "Options", "Quit"),
            I("Score", str(R.randint(0, 99999)), "Level %d" % R.randint(1, 99), "Lives %d" % R.randint(0, 5), "Pause"),
            I("Health", "%d/%d" % (R.randint(1, 100), 100), "Inventory", "Map", "Quests", "Gold", str(R.randint(0, 9999))),
            I("Your turn", "Deal", "Hit", "Stand", "Chips", str(R.randint(10, 5000))),
            I("Match found", "Accept", "Ranked", "Loadout", "Victory", "Defeat", "XP +%d" % R.randint(10, 900))])
        if maybe(0.4):
            content += B(paragraph("culture", 1))
        return app(game, content) if maybe(0.6) else browser(domain(), game + " - Play online", content)
    # music or podcast player
    content = I(site, "Home", "Search", "Your Library", "Liked Songs") + B(show()) + I(person())
    for _ in range(R.randint(3, 10)):
        content += I(show(), person(), "%d:%02d" % (R.randint(1, 7), R.randint(0, 59)))
    content += I("Shuffle", "Previous", "Play", "Pause", "Next", "Repeat", "Queue", "Lyrics")
    return app(site, content) if maybe(0.6) else browser(domain(site), show() + " - " + site, content)


def messaging():
    kind = R.random()
    name = brand()
    if kind < 0.4:  # mail
        content = I("Inbox", "Compose", pick(["Starred", "Flagged"]), "Sent", "Drafts", "Archive", "Spam", "Trash",
                    "Search mail")
        for _ in range(R.randint(3, 12)):
            content += B(person() + " " + pick(["Re: ", "Fwd: ", ""]) + pick(
                ["Invoice", "Lunch on Friday", "Quarterly report", "Your order", "Project kickoff", "Photos",
                 "Reminder", "Question about the lease", "Welcome to " + brand(), date_text() + " schedule"]) +
                         " - " + chat_line() + " " + time_text())
        if maybe(0.6):
            content += B(pick(["Hi " + R.choice(FIRST) + ",", "Hello,", "Dear team,"]), paragraph(None, R.randint(1, 3)),
                         pick(["Best,", "Thanks,", "Cheers,"]) + " " + R.choice(FIRST)) + I(
                "Reply", "Reply all", "Forward")
        return browser(domain(name), "Inbox (%d) - %s" % (R.randint(1, 999), name), content) if maybe(0.5) else app(name, content)
    # chat
    content = I(name) + I(*pick(["Chats", "Calls", "Contacts", "Status", "Channels", "Direct messages",
                                "Threads", "Mentions", "Archived", "Search"], R.randint(2, 5)))
    if maybe(0.5):
        content += I(*["#" + word_name() for _ in range(R.randint(2, 6))])
    content += B(pick([person(), "#" + word_name(), pick(["Family", "Book club", "Team", "Flatmates"]) + " group"]))
    for _ in range(R.randint(2, 14)):
        content += I(pick([person(), R.choice(FIRST), ""]), pick([time_text(), ""])) + B(chat_line())
        if maybe(0.15):
            content += I(pick(["Delivered", "Read", "Seen", "Edited", "%d replies" % R.randint(1, 9)]))
    content += I(pick(["Type a message", "Message", "Write a message…", "iMessage", "Reply…"]),
                 pick(["Send", "Emoji", "Attach", "Voice message", ""]))
    return browser(domain(name), name, content) if maybe(0.3) else app(name, content)


def online_meeting():
    name = brand()
    people = [person() for _ in range(R.randint(2, 12))]
    kind = R.random()
    if kind < 0.15:  # pre-join or waiting room
        content = B(pick(["Waiting for the host to start this meeting", "Ready to join?",
                          "You're in the waiting room", "Join meeting"])) + I(
            pick(["Join now", "Join with computer audio", "Ask to join"]), "Camera", "Microphone", "Speaker",
            pick(["Meeting ID %d %d %d" % (R.randint(100, 999), R.randint(100, 999), R.randint(1000, 9999)),
                  word_name() + "-" + word_name()]), "Other join options")
        return browser(domain(name), name, content) if maybe(0.5) else app(name, content)
    content = I(name + pick([" Meeting", " Call", " Video", " Webinar", " Live", ""]), pick(["%02d:%02d" % (R.randint(0, 90), R.randint(0, 59)), ""]))
    content += I(*people[: R.randint(1, len(people))])
    content += I(*pick(["Mute", "Unmute", "Start Video", "Stop Video", "Camera", "Mic", "Share Screen", "Present now",
                        "Participants (%d)" % len(people), "Chat", "Reactions", "Raise hand", "Record", "Leave",
                        "End", "More", "Breakout rooms", "Captions", "Layout", "Mute everyone", "Spotlight", "Pin",
                        "Grid view", "Active speaker", "Hang up", "End call", "Q&A", "Poll", "Whiteboard", "Lower hand",
                        "Blur background", "Noise suppression", "Invite people", "Copy meeting link", "Admit",
                        "Lobby (%d)" % R.randint(1, 5), "Host", "Co-host", "Attendees", "Panelists"], R.randint(4, 12)))
    if maybe(0.3):
        content += I(pick(["Recording", "You are presenting", people[0] + " is presenting", "Talking: " + people[0]]))
    if maybe(0.7):  # chat pane
        content += B(pick(["Meeting chat", "In-call messages", "Chat"]))
        if maybe(0.3):
            content += B("Participants") + I(*[p + pick(["", " (Host)", " (Me)", " Muted", " Camera off"]) for p in people])
        for _ in range(R.randint(1, 24)):
            content += I(pick(people), time_text()) + B(pick([chat_line(), "can you see my screen?", "you're on mute",
                                                               "sorry my connection dropped", "link to the doc",
                                                               "next slide please", sentence()]))
        content += I(pick(["Type message here", "Send a message to everyone", "Message"]))
    if maybe(0.35):  # live captions or transcript
        content += B(pick(["Captions", "Live transcript", "Transcript"]))
        content += B(*[pick(people) + pick([": ", " ", "  %s  " % time_text()]) + pick([sentence(), chat_line()])
                       for _ in range(R.randint(1, 12))])
    return browser(domain(name), name, content) if maybe(0.4) else app(name, content)


PRODUCTS = ["Wireless Earbuds", "Running Shoes", "Stainless Steel Water Bottle", "Mechanical Keyboard", "Desk Lamp",
            "Linen Shirt", "Coffee Grinder", "Backpack 30L", "Yoga Mat", "Smart Watch", "Cast Iron Pan",
            "4K Monitor 27\"", "Throw Blanket", "Kids Rain Jacket", "Air Fryer", "Phone Case", "Office Chair",
            "Bluetooth Speaker", "Garden Hose 25m", "Face Serum 30ml", "LEGO-style Building Set", "Espresso Cups"]


def product():
    return brand() + " " + pick(PRODUCTS) + pick(["", " - " + pick(["Black", "Navy", "Size M", "2-Pack", "128GB"])])


def online_shopping():
    site = brand()
    kind = R.random()
    nav = I(site, "Search", pick(["Deliver to " + word_name().capitalize(), "Hello, sign in", "Account"]),
            pick(["Cart", "Basket", "Bag"]), pick(["Orders", "Returns & Orders", "Wishlist", ""]))
    if kind < 0.45:  # product page
        item = product()
        content = nav + B(item) + I("%.1f out of 5 stars" % (R.random() * 2 + 3), count() + " ratings", money())
        content += I(*pick(["Add to Cart", "Buy Now", "In Stock", "Free delivery " + date_text(), "Quantity",
                            "Only %d left in stock" % R.randint(1, 9), "Ships from " + brand(), "Add to Wish List",
                            "Size", "Color", "Free returns"], R.randint(3, 8)))
        if maybe(0.7):
            content += B("About this item", *[pick(["Durable", "Lightweight", "Easy to clean", "Long battery life",
                                                   "Made from recycled materials", "Fits most"]) + " " + sentence("tech")[:80]
                                              for _ in range(R.randint(1, 5))])
        if maybe(0.6):
            content += B("Customer reviews")
            for _ in range(R.randint(1, 5)):
                content += I(person(), "%d.0 out of 5 stars" % R.randint(1, 5), "Verified Purchase") + B(
                    pick(["Great value for the price.", "Stopped working after a week.", "Exactly as described.",
                          "My kids love it.", "Would buy again.", chat_line()]) + " " + (sentence() if maybe(0.4) else ""))
        return browser(domain(site), item + " : " + site, content)
    if kind < 0.65:  # search results
        query = pick(PRODUCTS).lower()
        content = nav + B("Results for \"%s\"" % query) + I("Sort by: Featured", "Price", "Brand", "Customer review")
        for _ in range(R.randint(3, 10)):
            content += B(product()) + I(money(), "%.1f" % (R.random() * 2 + 3), count(),
                                        pick(["Add to cart", "Sponsored", "Best seller", "Deal", ""]))
        return browser(domain(site), site + " : " + query, content)
    if kind < 0.85:  # cart and checkout
        content = nav + B(pick(["Shopping Cart", "Your basket", "Checkout", "Review your order"]))
        for _ in range(R.randint(1, 5)):
            content += B(product()) + I(money(), "Qty %d" % R.randint(1, 4), pick(["Remove", "Save for later", "Delete"]))
        content += I("Subtotal", money(), "Shipping", pick(["Free", money()]), "Estimated tax", money(), "Total", money())
        content += I(*pick(["Proceed to checkout", "Place your order", "Apply coupon", "Gift card", "Card number",
                            "Expiry date", "CVC", "Shipping address", "Payment method", "Pay now"], R.randint(2, 6)))
        return browser(domain(site), site + " Checkout", content)
    # grocery, marketplace or deals
    content = nav + I(*pick(["Today's deals", "Fresh", "Bakery", "Frozen", "Household", "Electronics", "Fashion",
                             "Home & Garden", "Toys", "Beauty", "Flash sale", "Clearance"], R.randint(3, 7)))
    for _ in range(R.randint(3, 10)):
        content += I(product(), money(), pick(["-%d%%" % R.randint(5, 70), "Add", "1 for " + money(), "Buy It Now",
                                               "or Best Offer", "Free shipping"]))
    return browser(domain(site), site + " - Shop", content)


def other():
    kind = R.random()
    name = brand()
    if kind < 0.09:
        content = I(*pick(["Wi-Fi", "Bluetooth", "Network", "Notifications", "Sound", "Display", "Battery",
                           "Privacy & Security", "Keyboard", "Mouse", "Printers", "Users", "Date & Time",
                           "Appearance", "Accessibility", "Storage", "Updates", "Default apps"], R.randint(5, 12)))
        content += I(pick(["On", "Off"]), pick(["Brightness", "Volume", "Night Light", "Automatic"]), "%d%%" % R.randint(0, 100))
        return app(pick(["Settings", "System Settings", "Control Panel", name + " Preferences"]), content)
    if kind < 0.18:  # files
        content = I(*pick(["Home", "Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos", "Trash",
                           "Recent", "Starred", "Network"], R.randint(4, 8))) + I("Name", "Size", "Modified")
        for _ in range(R.randint(3, 14)):
            content += I(word_name() + pick([".pdf", ".png", ".docx", ".zip", ".jpg", ".xlsx", "", ".mp3"]),
                         "%d %s" % (R.randint(1, 999), pick(["KB", "MB", "items"])), date_text())
        return app(pick(["Files", "File Manager", name]), content)
    if kind < 0.26:  # spreadsheet
        content = I(name, "Sheet1", "Sheet2", "Insert", "Formulas", "Data", "Sum", "Fx")
        for _ in range(R.randint(3, 15)):
            content += I(*[pick([word_name().capitalize(), str(R.randint(0, 9999)), "%.2f" % (R.random() * 100),
                                 "=SUM(B%d:B%d)" % (R.randint(1, 9), R.randint(10, 40))]) for _ in range(R.randint(2, 6))])
        return app(pick(["Spreadsheet", name + " Sheets", name]), content) if maybe(0.6) else browser(
            domain(name), "Budget %d - %s" % (R.randint(2020, 2027), name), content)
    if kind < 0.34:  # design or photo editing
        content = I(*pick(["Layers", "Brush", "Eraser", "Crop", "Frame", "Rectangle", "Pen", "Text", "Fill",
                           "Stroke", "Opacity", "Export", "Zoom %d%%" % R.randint(10, 400), "Artboard", "Components",
                           "Assets", "Align", "Exposure", "Contrast", "Saturation", "Undo", "Redo"], R.randint(5, 14)))
        content += I(*[word_name() + pick([" copy", " layer", "", " %d" % R.randint(1, 9)]) for _ in range(R.randint(1, 6))])
        return app(name, content) if maybe(0.7) else browser(domain(name), name + " - Untitled design", content)
    if kind < 0.42:  # calendar, tasks, notes
        content = I(pick(["Today", "Week", "Month", "Day"]), "Today", pick(["New Event", "Add task", "New note"]))
        for _ in range(R.randint(2, 10)):
            content += I(time_text(), pick(["Dentist", "Gym", "Standup", "Pick up kids", "Groceries", "Pay rent",
                                            "Call mum", "Team lunch", "Renew passport", "Plant watering",
                                            word_name().capitalize() + " review"]))
        if maybe(0.3):
            content += B(paragraph(None, 1))
        return app(pick(["Calendar", "Tasks", "Notes", name]), content)
    if kind < 0.50:  # word processor or presentation editor
        content = I(*pick(["Home", "Insert", "Layout", "Review", "Bold", "Italic", "Underline", "Font size",
                           "Heading 1", "Normal text", "Slide %d" % R.randint(1, 30), "New slide", "Transitions",
                           "Word count", "Comments", "Track changes"], R.randint(4, 10)))
        content += B(pick(["Draft", "Proposal", "Meeting notes", "Untitled document", "Quarterly plan"]),
                     paragraph(None, R.randint(1, 3)))
        return app(name, content) if maybe(0.6) else browser(domain(name), "Untitled document - " + name, content)
    if kind < 0.59:  # utilities
        return app(pick([name, "Calculator", "Clock", "Weather", "Activity Monitor", "Disk Utility", "Archive Utility",
                         "Screenshot", "Printer", "Contacts", "Photos", "Maps", "Passwords", "Font Book"]), pick([
            I("C", "±", "%", "÷", "7", "8", "9", "×", "4", "5", "6", "−", "1", "2", "3", "+", "0", ".", "="),
            I("Alarm", "Stopwatch", "Timer", time_text(), "Start", "Lap", "Reset"),
            I(word_name().capitalize(), "%d°" % R.randint(-10, 35), pick(["Sunny", "Cloudy", "Rain", "Snow"]),
              "Hourly forecast", "10-day forecast", "Humidity %d%%" % R.randint(10, 99), "Wind %d km/h" % R.randint(1, 60)),
            I("CPU", "Memory", "Energy", "Disk", "Network", "Process name", "% CPU", "Threads", word_name(),
              "%.1f" % (R.random() * 100), word_name(), "%.1f" % (R.random() * 100)),
            I("Printer", pick(["Ready", "Offline"]), "Copies %d" % R.randint(1, 5), "Pages All", "Paper size A4",
              "Print", "Cancel"),
            I("Contacts", person(), person(), person(), "mobile", "+%d %d" % (R.randint(1, 99), R.randint(1000000, 9999999)),
              "Edit", "Share contact"),
            I("Library", "Albums", "People", "Memories", "Favourites", "Import", date_text(), "%d photos" % R.randint(2, 900)),
            I("Search Maps", "Directions", word_name().capitalize() + " Street", "%d min" % R.randint(2, 90),
              "Drive", "Walk", "Transit", "Start")]))
    if kind < 0.67:  # installers, dialogs, admin tools, dashboards
        return app(name, pick([
            I("Welcome to the %s Setup Assistant" % name, "Continue", "Go Back", "Install", "Destination",
              "Installation type", "Summary", "%d MB" % R.randint(20, 900)),
            I("Save changes to \"%s\" before closing?" % word_name(), "Don't Save", "Cancel", "Save"),
            I("Backup", "Last backup " + date_text(), "Back Up Now", "Options", "%d GB available" % R.randint(1, 900)),
            I("Users", "Groups", "Roles", "Add user", "Permissions", person(), person(), "Admin", "Viewer", "Editor"),
            I("Dashboard", "Tickets", "Open %d" % R.randint(1, 99), "Pending", "Solved", "Customer " + person(),
              "Priority High", "Assign", "Status")]) + (B(paragraph(None, 1)) if maybe(0.3) else []))
    if kind < 0.80:  # any other tool: its own names for panes, modes and commands
        words = pick(OTHER_APP_WORDS, R.randint(4, 14)) + [word_name().capitalize() for _ in range(R.randint(0, 4))]
        R.shuffle(words)
        content = I(*words)
        if maybe(0.4):
            content += I(*["%s %s" % (word_name().capitalize(), pick([str(R.randint(1, 99)), date_text(), money(), "%d%%" % R.randint(0, 100)]))
                           for _ in range(R.randint(1, 8))])
        return app(name, content) if maybe(0.4) else browser(domain(name), name, content)
    if kind < 0.95:  # a tool with its own invented vocabulary: whatever is unknown is still something
        content = I(*[pick([word_name().capitalize(), word_name().capitalize() + " " + word_name(),
                            pick(OTHER_APP_WORDS), "%s %d" % (word_name().capitalize(), R.randint(1, 999))])
                      for _ in range(R.randint(3, 16))])
        return app(name, content) if maybe(0.4) else browser(domain(name), name, content)
    # browser pages that are none of the above: forms, banking portals, admin consoles, maps, job boards
    site = brand()
    content = site_nav(["Home", "Dashboard", "Account", "Settings", "Support", "Sign out"]) + pick([
        I("Accounts", "Checking", money(), "Savings", money(), "Transfer", "Pay bills", "Statements"),
        I("Job title", "Location", "Apply now", word_name().capitalize() + " Engineer", "Full-time", money() + " a year"),
        I("Application form", "First name", "Last name", "Email address", "Phone", "Submit", "Upload CV"),
        I("Your plan", "Usage this month", "%d GB" % R.randint(1, 100), "Billing", "Invoices", "Change plan"),
        I("Search Maps", "Directions", word_name().capitalize() + " Park", "Nearby", "Restaurants", "Save", "Share")])
    if maybe(0.3):
        content += B(paragraph(None, 1))
    return browser(domain(site), site, content)


OTHER_APP_WORDS = [
    "Library", "Projects", "Import", "Export", "Preview", "Inspector", "Properties", "Presets", "Templates", "Archive",
    "Timeline", "Tracks", "Clips", "Effects", "Transitions", "Render", "Mixer", "Volume", "Tempo", "Record",
    "Invoices", "Expenses", "Receipts", "Clients", "Reports", "Ledger", "Budget", "Categories", "Accounts", "Payroll",
    "Rooms", "Devices", "Scenes", "Automations", "Thermostat", "Lights", "Sensors", "Energy", "Schedule", "Away mode",
    "Boards", "Cards", "Lists", "Members", "Labels", "Due date", "Checklist", "Attachments", "Move", "Copy",
    "Forms", "Fields", "Required", "Next step", "Previous step", "Save draft", "Submit form", "Applicant", "Postcode",
    "Albums", "Faces", "Places", "Slideshow", "Adjust", "Filters", "Rotate", "Straighten", "Retouch", "Batch rename",
    "Canvas", "Palette", "Swatches", "Gradient", "Shapes", "Guides", "Rulers", "Snap", "Group", "Ungroup",
    "Connect", "Disconnect", "Sync", "Storage", "Quota", "Devices", "Family", "Subscription", "Licence", "Activate",
    "Scan", "Quarantine", "Protection", "Firewall", "Updates", "Restore", "Snapshot", "Schedule backup", "Status", "Logs",
    "Customers", "Deals", "Pipeline", "Leads", "Contacts", "Tasks", "Notes", "Activity", "Owner", "Stage",
    "Inventory", "Stock level", "Suppliers", "Purchase orders", "Warehouse", "SKU", "Barcode", "Reorder", "Units", "Location",
    "Brightness", "Contrast", "Resolution", "Orientation", "Scale", "Zoom in", "Zoom out", "Fit to window", "Full screen", "Sidebar",
    "Record screen", "Annotate", "Highlight", "Stamp", "Signature", "Compress", "Merge", "Split", "Convert", "Page setup"]

CODE_NAMES = ["parser", "handler", "config", "utils", "server", "client", "router", "models", "schema", "worker",
              "cache", "auth", "index", "main", "app", "store", "reducer", "service", "controller", "logger"]
EXTS = [".py", ".ts", ".js", ".cpp", ".h", ".rs", ".go", ".java", ".rb", ".swift", ".kt", ".tsx", ".c", ".php"]


def ident():
    a, b = word_name(), pick(CODE_NAMES)
    return pick([a + "_" + b, a + b.capitalize(), b + a.capitalize(), a])


def code_line():
    i, j = ident(), ident()
    return pick([
        "def %s(%s, %s):" % (i, j, ident()), "    return %s(%s)" % (i, j), "import %s" % i, "from %s import %s" % (i, j),
        "const %s = await %s(%s);" % (i, j, ident()), "function %s(%s) {" % (i, j), "}", "  if (%s === null) return;" % i,
        "for (int i = 0; i < %s.size(); ++i) {" % i, "#include <%s>" % pick(["vector", "string", "memory", "map"]),
        "std::unique_ptr<%s> %s;" % (i.capitalize(), j), "let %s = %s.iter().map(|x| x * 2).collect();" % (i, j),
        "fn %s(&self) -> Result<(), Error> {" % i, "    %s.%s(%d)" % (i, j, R.randint(0, 99)),
        "// TODO: handle %s" % i, "# %s" % sentence()[:60], "class %s:" % i.capitalize(), "  %s: %s," % (i, pick(["string", "number", "boolean"])),
        "export default %s;" % i, "    self.%s = %s" % (i, j), "SELECT %s FROM %s WHERE id = ?;" % (i, j),
        "    raise ValueError(\"%s\")" % sentence()[:40], "func %s(ctx context.Context) error {" % i,
        "public void %s(%s %s) {" % (i, j.capitalize(), ident()), "</div>", "<%s className=\"%s\">" % (pick(["div", "span", "Button"]), i)])


def programming():
    kind = R.random()
    name = brand()
    files = [ident() + pick(EXTS) for _ in range(R.randint(2, 8))]
    if kind < 0.35:  # editor
        content = I(*files) + I(*pick(["Explorer", "Search", "Source Control", "Run and Debug", "Extensions",
                                      "Problems", "Output", "Terminal", "Debug Console"], R.randint(2, 6)))
        content += B(*[code_line() for _ in range(R.randint(5, 40))])
        content += I("Ln %d, Col %d" % (R.randint(1, 900), R.randint(1, 80)), pick(["UTF-8", "LF", "Spaces: 4"]),
                     pick(["Python", "TypeScript", "C++", "Rust", "Go", "Java", "Ruby", "Swift"]))
        return app(name, content)
    if kind < 0.48:  # terminal
        user = word_name()
        lines = []
        for _ in range(R.randint(2, 10)):
            lines.append("%s@%s ~ %% %s" % (user, word_name(), pick([
                "git status", "git pull --rebase", "npm install", "cargo build --release", "make -j8", "ls -la",
                "docker compose up", "python3 -m pytest", "ssh " + word_name() + ".internal", "cd " + ident(),
                "kubectl get pods", "go test ./...", "vim " + pick(files)])))
            lines.append(pick(["On branch main", "Compiling %s v0.%d.0" % (ident(), R.randint(1, 9)),
                               "added %d packages in %ds" % (R.randint(1, 900), R.randint(1, 60)), "error: " + sentence()[:60],
                               "%d passed, %d failed in %.2fs" % (R.randint(1, 300), R.randint(0, 5), R.random() * 40),
                               "Permission denied (publickey).", "drwxr-xr-x  %d %s staff" % (R.randint(1, 20), user),
                               "Traceback (most recent call last):", "  File \"%s\", line %d" % (pick(files), R.randint(1, 500))]))
        return app(pick(["Terminal", "Console", name + " Terminal", "bash", "zsh"]), B(*lines))
    if kind < 0.64:  # code review, issues, CI
        site = brand()
        content = I(site, "Pull requests", "Issues", "Actions", "Code", pick(["Projects", "Wiki", "Insights"])) + B(
            pick(["Fix", "Add", "Refactor", "Remove", "Bump"]) + " " + ident() + " " + pick(["handling", "tests", "to v%d" % R.randint(2, 9), "cache"]) +
            " #%d" % R.randint(10, 9999))
        content += I(*pick(["Conversation", "Commits %d" % R.randint(1, 40), "Checks", "Files changed %d" % R.randint(1, 60),
                            "Review changes", "Approve", "Merge pull request", "Squash and merge", "Open", "Closed",
                            "Labels", "bug", "enhancement", "Assignees"], R.randint(3, 8)))
        for _ in range(R.randint(1, 4)):
            content += I(handle(), "commented " + date_text()) + B(pick([sentence("tech"), chat_line(), "LGTM", "nit: rename " + ident()]))
        if maybe(0.6):
            content += B(*["%s %s" % (pick(["+", "-", " "]), code_line()) for _ in range(R.randint(3, 15))])
        if maybe(0.3):
            content += B(*["%s %s" % (pick(["✓", "✗", "●"]), pick(["build", "lint", "test (ubuntu-latest)", "deploy"])) for _ in range(3)])
        return browser(domain(site), content[3][0] if len(content) > 3 else site, content)
    if kind < 0.78:  # API documentation or Q&A
        site = brand()
        content = I(site, pick(["Docs", "API Reference", "Questions", "Guides"]), "Search docs") + B(
            pick(["%s()" % ident(), "How do I fix \"%s\"?" % pick(["undefined is not a function", "segmentation fault",
                                                                  "ModuleNotFoundError", "borrowed value does not live long enough"]),
                  "Getting started with the %s SDK" % name, "Class %s" % ident().capitalize()]))
        content += B(paragraph("tech", R.randint(1, 3)))
        content += B(*[code_line() for _ in range(R.randint(3, 15))])
        content += B(pick(["Parameters", "Returns", "Example", "Answer", "See also"]), paragraph("tech", 1))
        if maybe(0.4):
            content += I("%d votes" % R.randint(-3, 999), "Accepted answer", "Share", "Follow", "Copy code")
        return browser(domain(site), site + " Docs", content)
    if kind < 0.92:  # configuration files, API requests, logs
        key = ident()
        content = I(*files) + pick([
            B("version: \"3.%d\"" % R.randint(0, 9), "services:", "  %s:" % key, "    image: %s:%d.%d" % (ident(), R.randint(1, 20), R.randint(0, 9)),
              "    environment:", "      - %s_URL=http://localhost:%d" % (key.upper(), R.randint(1000, 9999)), "    depends_on: [%s]" % ident()),
            B("FROM %s:%d" % (pick(["node", "python", "golang", "rust", "debian"]), R.randint(3, 22)), "WORKDIR /app",
              "COPY package*.json ./", "RUN %s" % pick(["npm ci", "pip install -r requirements.txt", "cargo build --release", "go build ./..."]),
              "EXPOSE %d" % R.randint(1000, 9999), "CMD [\"%s\"]" % ident()),
            B("[package]", "name = \"%s\"" % key, "version = \"0.%d.0\"" % R.randint(1, 30), "[dependencies]",
              "%s = \"%d.%d\"" % (ident(), R.randint(0, 5), R.randint(0, 40)), "%s = { version = \"1\", features = [\"derive\"] }" % ident()),
            I(*pick(["Requests", "History", "Workspaces", "New request", "Import", "Cookies"], R.randint(1, 3)),
              pick(["GET", "POST", "PUT", "PATCH", "DELETE"]),
              "https://%s/%s/%s%s" % (pick(["api.", "localhost:%d" % R.randint(3000, 9000), ""]) + domain(), pick(["v1", "v2", "api"]),
                                      key, pick(["", "?page=%d" % R.randint(1, 9), "/%d" % R.randint(1, 999)])),
              "Send", *pick(["Query", "Headers", "Authorization", "Bearer token", "Body", "raw", "JSON", "Pretty", "Preview",
                              "Response", "Tests"], R.randint(3, 7)),
              "%d %s" % (pick([200, 201, 204, 400, 401, 404, 500]), pick(["OK", "Created", "Bad Request", "Not Found", ""])),
              "%d ms" % R.randint(5, 3000), "%.1f KB" % (R.random() * 90)) + B(
                "{", *['  "%s": %s,' % (ident(), pick([str(R.randint(0, 9999)), '"%s"' % word_name(), "true", "null", "[]"]))
                       for _ in range(R.randint(1, 8))], "}"),
            B(*["%s %s [%s] %s" % (date_text(), time_text(), pick(["INFO", "WARN", "ERROR", "DEBUG"]), pick(
                ["%s started on port %d" % (key, R.randint(1000, 9999)), "connection refused: %s" % ident(),
                 "retrying %s in %dms" % (ident(), R.randint(10, 5000)), "%s took %dms" % (ident(), R.randint(1, 900)),
                 "NullPointerException at %s.%s" % (ident().capitalize(), ident())])) for _ in range(R.randint(3, 15))])])
        return app(name, content) if maybe(0.6) else browser(domain(name), name, content)
    # database client, notebook, debugger
    content = pick([
        I("Query", "Run", "Tables", ident(), ident(), ident()) + B("SELECT * FROM %s LIMIT 100;" % ident()) + I(
            "id", ident(), "created_at", "%d rows" % R.randint(1, 9999)),
        I("In [%d]:" % R.randint(1, 40), "Run cell", "Kernel") + B(*[code_line() for _ in range(R.randint(3, 10))]) + I("Out[%d]:" % R.randint(1, 40)),
        I("Breakpoints", "Call Stack", "Variables", "Watch", "Step Over", "Step Into", "Continue") + B(
            *["%s = %s" % (ident(), pick([str(R.randint(0, 999)), "None", "null", "\"" + word_name() + "\""])) for _ in range(R.randint(2, 8))])])
    return app(name, content)


def ticker():
    return "".join(R.choice("ABCDEFGHIJKLMNOPRSTUVWXZ") for _ in range(R.randint(2, 4)))


def change():
    v = (R.random() - 0.45) * 8
    return "%+.2f (%+.2f%%)" % (v * R.randint(1, 20), v)


def stocks_research():
    kind = R.random()
    site = brand()
    symbol = ticker()
    company = brand() + pick([" Inc.", " Corp", " Holdings", " Group", " plc", " AG", " Ltd"])
    if kind < 0.4:  # quote page
        content = I(site, pick(["Markets", "Finance", "Quotes"]), "Search for symbols", "Watchlist", "Portfolio")
        content += B("%s (%s)" % (company, symbol)) + I(pick(["NASDAQ", "NYSE", "LSE", "XETRA", "TSX"]), "%.2f" % (R.random() * 900 + 1),
                                                     change(), pick(["At close", "Pre-market", "Real-time price"]))
        content += I(*pick(["1D", "5D", "1M", "6M", "YTD", "1Y", "5Y", "Max"], R.randint(3, 8)))
        content += I(*pick(["Open", "High", "Low", "Prev close", "Volume", "Market cap", "P/E ratio", "EPS", "Dividend yield",
                            "52-wk high", "52-wk low", "Beta", "Avg volume"], R.randint(4, 10)))
        content += I(*["%.2f" % (R.random() * 500) for _ in range(R.randint(3, 8))])
        if maybe(0.6):
            content += B("News")
            for _ in range(R.randint(1, 5)):
                content += B(pick(["%s shares %s after earnings beat" % (company, pick(["jump", "slide", "rally"])),
                                   "Analysts raise price target on %s" % symbol, "%s to cut %d jobs" % (company, R.randint(100, 9000)),
                                   sentence("tech")]) + " " + date_text())
        return browser(domain(site), "%s stock price | %s" % (symbol, site), content, "/quote/" + symbol)
    if kind < 0.62:  # broker trading ticket and portfolio
        content = I(site, "Portfolio", "Trade", "Orders", "Buying power", money())
        for _ in range(R.randint(2, 8)):
            content += I(ticker(), "%d shares" % R.randint(1, 500), money(), change())
        content += I(*pick(["Buy", "Sell", "Market order", "Limit order", "Stop loss", "Shares", "Estimated cost",
                            "Review order", "Time in force", "Day", "Good till canceled", "Bid", "Ask"], R.randint(3, 8)))
        return app(site, content) if maybe(0.5) else browser(domain(site), site + " | Portfolio", content)
    if kind < 0.8:  # market overview and news
        content = I(site, "Markets", "Stocks", "Bonds", "Commodities", "Currencies", "Crypto", "ETFs")
        for _ in range(R.randint(3, 8)):
            content += I(pick(["%s Index" % brand(), "Gold", "Brent crude", "10-year yield", "EUR/USD", "USD/JPY",
                               "Bitcoin", ticker()]), "%.2f" % (R.random() * 5000), change())
        for _ in range(R.randint(1, 5)):
            content += B(pick(["Stocks %s as investors weigh rate outlook" % pick(["rise", "fall", "drift"]),
                               "Central bank holds rates steady", "Earnings season: what to watch",
                               "%s upgraded to buy" % company]) + ". " + (paragraph("society", 1) if maybe(0.5) else ""))
        return browser(domain(site), site + " Markets", content)
    # financial statements, screener, crypto exchange
    content = pick([
        I("Income statement", "Balance sheet", "Cash flow", "Annual", "Quarterly", "Revenue", money(), "Net income",
          money(), "EPS", "%.2f" % R.random(), "Operating margin", "%.1f%%" % (R.random() * 40)),
        I("Stock screener", "Market cap", "Sector", "Technology", "P/E", "Dividend", "Results") + I(
            *["%s %.2f %s" % (ticker(), R.random() * 300, change()) for _ in range(R.randint(3, 8))]),
        I("BTC/USDT", "ETH/USDT", "Order book", "Price", "Amount", "Total", "Buy BTC", "Sell BTC", "Limit", "Market",
          "%.2f" % (R.random() * 60000), "24h change", change())])
    return browser(domain(site), company + " - " + site, content)


CITIES = ["Lisbon", "Osaka", "Reykjavik", "Marrakesh", "Lima", "Hanoi", "Krakow", "Dubrovnik", "Valencia", "Cusco",
          "Tbilisi", "Porto", "Kyoto", "Tallinn", "Oaxaca", "Cape Town", "Vancouver", "Seville", "Bergen", "Naples"]


def city():
    return pick(CITIES) if maybe(0.6) else word_name().capitalize()


def travel_research():
    kind = R.random()
    site = brand()
    a, b = city(), city()
    if kind < 0.3:  # flights
        content = I(site, "Flights", "Hotels", "Cars", pick(["Round trip", "One way"]), "From " + a, "To " + b,
                    date_text(), date_text(), "%d adult" % R.randint(1, 4), pick(["Economy", "Business"]), "Search")
        for _ in range(R.randint(2, 8)):
            content += I(brand() + " Air", "%s – %s" % (time_text(), time_text()),
                         "%d hr %d min" % (R.randint(1, 16), R.randint(0, 59)), pick(["Nonstop", "1 stop", "2 stops"]),
                         money(), pick(["Select", "View deal", ""]))
        return browser(domain(site), "%s to %s flights" % (a, b), content)
    if kind < 0.55:  # hotel
        hotel = pick(["Hotel ", "The ", "Casa ", ""]) + word_name().capitalize() + pick([" Inn", " Suites", " Lodge", " Resort", ""])
        content = I(site, "Stays", "Flights", "Car rentals", "Attractions", a, "Check-in", date_text(), "Check-out",
                    date_text(), "%d guests" % R.randint(1, 6))
        content += B(hotel) + I("%.1f" % (R.random() * 3 + 7), pick(["Excellent", "Very good", "Superb"]),
                                count() + " reviews", money() + " per night", pick(["Reserve", "Book now", "See availability"]))
        if maybe(0.7):
            content += B(pick(["Located in the heart of %s, " % a, "Just steps from the beach, ", ""]) + paragraph("culture", R.randint(1, 3)))
        content += I(*pick(["Free WiFi", "Breakfast included", "Free cancellation", "Pool", "Airport shuttle",
                            "Parking", "Pets allowed", "Sea view", "Spa"], R.randint(2, 6)))
        if maybe(0.5):
            content += B("Guest reviews") + B(*[pick(["Great location", "Staff were lovely", "Room was small",
                                                      chat_line()]) + ". " + sentence() for _ in range(R.randint(1, 4))])
        return browser(domain(site), hotel + ", " + a + " - " + site, content)
    if kind < 0.7:  # rentals, trains, cars
        content = pick([
            I(site, "Anywhere", "Any week", "Add guests", "Entire home in " + a, "%d beds" % R.randint(1, 5),
              money() + " night", "Superhost", "Reserve", "You won't be charged yet"),
            I(site, "Trains", "Buses", "From " + a, "To " + b, "Depart", time_text(), "Arrive", time_text(),
              "Direct", "%d changes" % R.randint(1, 3), money(), "Seat reservation", "Railcard"),
            I(site, "Car rental", "Pick-up location", a + " Airport", "Drop-off", date_text(), "Compact", "SUV",
              "Unlimited mileage", money() + " total", "Select")])
        return browser(domain(site), site, content)
    if kind < 0.85:  # timetables, package holidays, cruises and travel questions
        content = pick([
            I(site, pick(["Bus", "Coach", "Ferry", "Boat"]) + " timetable", a, b) + B(*["%s %s → %s %s  %s" % (
                time_text(), a, b, time_text(), money()) for _ in range(R.randint(3, 10))]) + I("Book seats", "Return journey"),
            I(site, "Holidays", "All inclusive", "Last minute", "City breaks") + B(*["%d nights %s %s from %s per person" % (
                R.randint(2, 14), pick(["in", "near", "around"]), a, money()) for _ in range(R.randint(2, 6))]) + I("Flight + hotel", "Board basis"),
            I(site, "Cruises", "Ports", "Cabins") + B("%d-night %s voyage" % (R.randint(3, 21), pick(["coastal", "island", "river"])),
                                                     "Calling at %s, %s and %s" % (a, b, city())) + I("Inside cabin", "Balcony", money()),
            I(site, "Community", "Ask a question") + B("Is %d days enough for %s and %s?" % (R.randint(3, 14), a, b)) + B(
                *[person() + ": " + pick(["Take the night train", "Stay near the old town", "Book the ferry early",
                                          "Skip the tourist traps", "Rent a car for the coast"]) + ". " + paragraph("culture", 1)
                  for _ in range(R.randint(1, 5))])])
        return browser(domain(site), site + " - " + a, content)
    # guides and itineraries
    content = I(site, "Destinations", "Trip planner", "Guides") + B(
        pick(["Things to do in ", "%d days in " % R.randint(2, 14), "Where to stay in ", "Best time to visit "]) + a)
    for _ in range(R.randint(2, 6)):
        content += B(pick(["Day %d: " % R.randint(1, 9), "%d. " % R.randint(1, 20), ""]) + pick(
            ["Old town walking tour", "Visit the harbour", "Day trip to " + b, "Food market", "Sunset viewpoint",
             "Museum of " + word_name().capitalize()]), paragraph("culture", R.randint(1, 2)))
    content += I("Add to trip", "Map", "Hotels nearby", "Book tours")
    return browser(domain(site), "Travel guide " + a, content)


def two_factor():
    site = brand()
    kind = R.random()
    code_len = pick([6, 6, 8, 4])
    lines = pick([
        ["Two-factor authentication", "Enter the %d-digit code from your authenticator app" % code_len],
        ["Verify it's you", "We sent a code to your phone ending in %02d" % R.randint(0, 99)],
        ["2-Step Verification", "A text message with a verification code was just sent to •••• %02d" % R.randint(0, 99)],
        ["Check your email", "We emailed a sign-in code to %s•••@%s" % (word_name()[0], domain())],
        ["Approve sign-in request", "Open the %s app on your phone and tap the number shown" % site, str(R.randint(10, 99))],
        ["Use your security key", "Insert your security key and touch it"],
        ["Enter verification code", "Didn't receive it? Resend in 0:%02d" % R.randint(1, 59)],
        ["Confirm your identity", "For your security, enter the one-time passcode"],
        ["Login approval", "Waiting for you to approve the request on your trusted device"]])
    content = I(site) + B(*lines)
    content += I(*pick(["Code", "Verification code", "Enter code", "Verify", "Submit", "Continue", "Resend code",
                        "Try another way", "Use a recovery code", "Remember this device", "Trust this browser",
                        "Cancel", "Need help?", "Send SMS", "Call me instead"], R.randint(2, 6)))
    if maybe(0.2):
        content += I(*[str(R.randint(0, 9)) for _ in range(code_len)])
    if kind < 0.15:  # authenticator app
        content = I(pick(["Authenticator", site + " Authenticator", "OTP Codes"]))
        for _ in range(R.randint(2, 8)):
            content += I(brand(), word_name() + "@" + domain(), "%03d %03d" % (R.randint(0, 999), R.randint(0, 999)),
                         "%ds" % R.randint(1, 30))
        return app("Authenticator", content)
    return browser(domain(site), pick(["Sign in - ", "Verification - ", ""]) + site, content, pick(
        ["/login/verify", "/2fa", "/signin/challenge", "/auth/mfa", "/account/security-check"])) if maybe(0.7) else app(site, content)


NOTIFICATION_APPS = ["Messages", "Mail", "Calendar", "Reminders", "News", "Weather", "Photos", "Music", "Podcasts"]


def none():
    kind = R.random()
    name = brand()
    if kind < 0.08:
        return []
    if kind < 0.2:  # bare app names, blank windows
        return pick([I(name), I(name, pick(["Untitled", "Window", "Home", ""])), I("New Tab"), I("Untitled"),
                     I(pick(["Start Page", "Blank", "about:blank", "Private Browsing"])), I(name, "Welcome")])
    if kind < 0.4:  # error pages
        host = domain()
        page = pick([
            B("This site can’t be reached", host + " refused to connect.") + I("Try:", "Checking the connection",
                                                                                "Checking the proxy and the firewall", "ERR_CONNECTION_REFUSED", "Reload"),
            B("Server Not Found", "We can’t connect to the server at " + host + ".") + I("Try Again"),
            B("Can't connect to the server", "Safari can't open the page because it couldn't connect to the server.") if maybe(0.1)
            else B("Can't connect to the server", "The page could not be opened because the server stopped responding."),
            B("404", "Page not found", "The page you are looking for doesn't exist or has been moved.") + I("Go home"),
            B("500 Internal Server Error", "Something went wrong on our end. Please try again later."),
            B("You are offline", "Check your internet connection and try again.") + I("Retry"),
            B("Your connection is not private", "Attackers might be trying to steal your information from " + host) + I(
                "Advanced", "Back to safety", "NET::ERR_CERT_DATE_INVALID"),
            B("502 Bad Gateway", pick(["nginx", "cloudflare", "openresty"])),
            B("Hmm. We’re having trouble finding that site.", "We can’t connect to the server at " + host + ".") + I("Try Again"),
            B("Access denied", "You don't have permission to access this resource.") + I("Error code %d" % R.randint(1000, 9999)),
            B("503 Service Unavailable", "The server is temporarily busy. Please try again later."),
        ])
        return browser(host, pick(["Problem loading page", "Error", host, "Page not found"]), page)
    if kind < 0.6:  # lock screen with notifications
        content = I(time_text().split(" ")[0], pick(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                                     "Sunday"]) + ", " + date_text())
        for _ in range(R.randint(0, 5)):
            app_name = pick(NOTIFICATION_APPS + [brand(), brand()])
            content += I(app_name, pick(["now", "%dm ago" % R.randint(1, 59), time_text()])) + B(
                pick([person() + ": " + chat_line(), "Meeting in 10 minutes", "Your order has shipped",
                      sentence()[:80], "%d new messages" % R.randint(2, 40), "Rain expected at " + time_text()]))
        content += I(*pick(["Enter Password", "Touch ID or Enter Password", "Swipe up to unlock", "Unlock",
                            person(), "Cancel", "Sleep", "Restart", "Shut Down", "Switch user"], R.randint(1, 3)))
        return content
    if kind < 0.75:  # loading and splash screens
        return pick([I(name, pick(["Loading…", "Loading", "Starting…", "Please wait", "Updating…"])),
                     I(name, "Version %d.%d.%d" % (R.randint(1, 20), R.randint(0, 9), R.randint(0, 30)), "Loading workspace…"),
                     I(pick(["Loading…", "Connecting…", "Just a moment…", "Preparing your experience"])),
                     B(name, "Checking for updates…") + I("%d%%" % R.randint(0, 100)),
                     I(name, "© %d %s" % (R.randint(2015, 2027), name), "Initializing plugins")])
    if kind < 0.88:  # crash and system dialogs, empty states
        return pick([B("%s quit unexpectedly." % name) + I("Reopen", "Report…", "Ignore"),
                     B("\"%s\" is not responding." % name) + I("Force Quit", "Wait"),
                     I(name, "Nothing here yet", "No items"),
                     I("Desktop"), I("Screen Saver"),
                     B("Your session has expired", "Please sign in again.") if maybe(0.3) else I(name, "No documents open"),
                     I(name, "Drop files here"), I("Home", "Search", "No results")])
    # new-tab pages and start screens of browsers
    content = I(pick(BROWSERS), "New Tab", pick(["Search or enter address", "Search the web"])) + I(
        *[brand() for _ in range(R.randint(0, 8))])
    if maybe(0.3):
        content += I("Customize", "Shortcuts", "Recently closed")
    return content


CLASSES = {
    "entertainment": entertainment, "messaging": messaging, "online_meeting": online_meeting,
    "online_shopping": online_shopping, "other": other, "reading": reading, "stocks_research": stocks_research,
    "travel_research": travel_research, "two_factor": two_factor, "programming": programming, "none": none,
}


# "other" is everything the other labels are not, so it needs more windows to
# cover its ground.
SHARE = {"other": 2.0}


def escaped(text):
    return text.replace("\\", "\\\\").replace("\r", " ").replace("\n", "\\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("--per-label", type=int, default=320)
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    for label in sorted(CLASSES):
        lines = ["# Generated by tools/classifier_corpus/generate_corpus.py; do not edit."]
        for _ in range(round(args.per_label * SHARE.get(label, 1.0))):
            elements = CLASSES[label]()
            for form in (glued, separated):
                text = form(elements)
                lines.append(escaped(text) if text.strip() else "(empty)")
        with open(os.path.join(args.output, label + ".txt"), "w", encoding="utf-8", newline="\n") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
