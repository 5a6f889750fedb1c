#!/usr/bin/env python3
"""Writes the classifier's held-out set: windows the model is never trained on.

Written apart from generate_corpus.py and sharing nothing with it: its own
names (compound words rather than syllables), its own apps and sites, its own
page layouts and sentences, and mostly long windows. Each window comes out in
one of the two ways the accessibility client joins element texts (glued, or
with line breaks around blocks), alternating.

    write_held_out.py <output folder> [--per-label N]

The output is committed (resources/classifier/held_out); the trainer reports
the model's accuracy on it and a test holds the shipped model to that figure.
"""

import argparse
import os
import random

RNG = random.Random(90817)


def one(items):
    return RNG.choice(items)


def some(items, low, high):
    return RNG.sample(items, min(len(items), RNG.randint(low, high)))


def chance(p):
    return RNG.random() < p


LEFT = ["Blue", "Marrow", "Copper", "Thistle", "Lantern", "Harbor", "Moss", "Falcon", "Cinder", "Juniper", "Pebble",
        "Otter", "Saffron", "Quartz", "Maple", "Tundra", "Willow", "Ember", "Raven", "Coral", "Birch", "Nimbus"]
RIGHT = ["finch", "lane", "works", "field", "stack", "nest", "gate", "point", "yard", "bloom", "forge", "wave",
         "craft", "line", "mark", "spring", "ridge", "wood", "post", "loop", "deck", "leaf"]
PEOPLE = ["Amara Okafor", "Björn Lind", "Catalina Ruiz", "Dmitri Volkov", "Eun-ji Park", "Fatima Zahra",
          "Gideon Marsh", "Hana Sato", "Ismael Costa", "Jade Whitfield", "Kofi Mensah", "Leilani Kahale",
          "Matteo Bianchi", "Noor Haddad", "Olga Petrova", "Pedro Alves", "Rhea Kapoor", "Stellan Berg",
          "Talia Cohen", "Ulrich Brandt", "Valentina Russo", "Wanjiru Kamau", "Yusuf Demir", "Zoë Laurent"]


def compound():
    return one(LEFT) + one(RIGHT)


def site_of(name):
    return name.lower() + one([".example", ".site", ".world", ".club", ".online", ".page", ".store", ".info"])


def clock():
    return "%d:%02d%s" % (RNG.randint(1, 12), RNG.randint(0, 59), one(["AM", "PM", "am", "pm", ""]))


def day():
    return one(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]) + " " + str(RNG.randint(1, 30)) + " " + one(
        ["Feb", "Apr", "Jul", "Aug", "Nov", "Dec"])


def price():
    return one(["$", "€", "£", "¥", "kr "]) + str(RNG.randint(3, 1999)) + one([".00", ".99", ".49", ""])


def block(*texts):
    return [(t, True) for t in texts if t]


def inline(*texts):
    return [(t, False) for t in texts if t]


def join(elements, glued):
    if glued:
        return "".join(t for t, _ in elements)
    out, last_block = [], False
    for t, is_block in elements:
        if out:
            out.append("\n" if is_block or last_block else " ")
        out.append(t)
        last_block = is_block
    return "".join(out)


def web(name, tab_title, page):
    address = site_of(name) + one(["", "/", "/p/" + str(RNG.randint(1000, 9999)), "/" + one(RIGHT) + "/" + one(RIGHT)])
    bar = inline(tab_title, one(["", compound() + " — Home", "Untitled"]), "Go back", "Go forward", "Reload this page",
                 address, one(["", "Bookmark this tab", "Open menu"]), one(["", "Tab search", "Downloads"]))
    if chance(0.3):
        bar = inline(one(["Quokka", "Saltmarsh Browser", "Tern"])) + bar
    return bar + page if chance(0.85) else page + bar


def native(name, page):
    return inline(name) + page


# --- hand-written sentences, grouped by what they talk about -----------------

ESSAY = [
    "When the river changed its course in the spring of that year, the villagers had to rebuild the mill two miles downstream.",
    "Economists have long puzzled over why productivity growth slowed in the decade after the financial crisis.",
    "The archive holds more than four thousand letters, most of them written by sailors to families they would not see for years.",
    "Few buildings in the city survived the fire, and the ones that did were made of stone quarried from the hills to the north.",
    "In her new book, the author argues that loneliness is less a private feeling than a public health problem.",
    "Scientists tracking the migration found that the birds now leave the wetlands almost three weeks earlier than they did in the 1980s.",
    "The reforms were popular at first, but within a few years the costs began to fall on the people they were meant to help.",
    "Reading the diaries today, one is struck by how ordinary the worries were: the price of bread, a sick child, a leaking roof.",
    "The museum's new wing, designed around a central courtyard, lets daylight reach galleries that were once kept dark.",
    "Our understanding of the deep ocean floor is still poorer than our maps of the surface of Mars.",
    "Critics of the plan say it ignores the tenants who have lived in the neighbourhood for generations.",
    "The experiment was repeated in three laboratories, and each time the effect was smaller than the original study reported.",
    "By the end of the century the town had lost half its population to the factories on the coast.",
    "What makes the novel remarkable is not its plot but the patience with which it describes small things.",
    "There is a growing body of evidence that green spaces in cities lower the risk of heat-related illness.",
    "The committee will publish its final findings in the autumn, after hearing from farmers and water companies.",
]
RECIPE = ["Preheat the oven and line a tray with baking paper.", "Whisk the eggs with the sugar until pale and fluffy.",
          "Let the dough rest for at least an hour in a warm place.", "Season generously and serve with crusty bread.",
          "I first made this soup on a cold weekend at my grandmother's house, and it has been a favourite ever since."]
GOSSIP = ["honestly this season is the best one yet", "that finale broke me", "the soundtrack goes so hard",
          "who else is rewatching for the third time", "spoilers in the replies!!", "the plot twist in episode 6 though",
          "my favourite character got done so dirty", "this clip lives in my head rent free", "gg well played",
          "that goal in the 89th minute!!!", "the ref was blind today", "new personal best on the hard mode"]
TALK = ["Quick question about the budget numbers", "Thanks for sending this over so quickly",
        "Let's sync tomorrow morning if that works", "I've attached the revised contract for your review",
        "Can you confirm the delivery date with the supplier?", "Happy to help, just let me know",
        "Sorry for the slow reply, I was travelling", "Looping in Matteo who owns this now",
        "Are we still on for dinner Saturday?", "The kids had a great time, thanks again",
        "I'll call you after my shift", "Did anyone grab the keys from reception?",
        "Please find the minutes from today's call below", "Could you resend the slides? The link expired"]
MEETING_TALK = ["Can everyone hear me okay?", "I'll share my screen in a second", "You're still muted, Hana",
                "Let's take the last item offline", "Could you drop the link in the chat?",
                "I think we lost Yusuf, his video froze", "Next slide please", "Any questions before we wrap up?",
                "We're at time, thanks everyone", "I can take the action item on the roadmap",
                "Let me just admit the people in the lobby", "Recording has started"]
PRODUCT_DETAILS = ["Solid oak frame with a natural oil finish", "Machine washable cover in recycled polyester",
        "Battery lasts up to 40 hours on a single charge", "Dimensions 180 x 90 x 75 cm", "Ships in 2-3 business days",
        "Compatible with most standard fittings", "Includes a two-year limited warranty", "Weight 1.2 kg",
        "Ceramic-coated, oven safe up to 260°C", "Water resistant to 50 metres"]
MARKET = ["Shares of Nimbusgate rose after the company raised its full-year guidance.",
          "Treasury yields edged higher as traders priced in another rate hike.",
          "The fund's expense ratio is 0.18% and it tracks a broad index of mid-cap companies.",
          "Analysts expect quarterly revenue of $4.2 billion, up 9% from a year ago.",
          "Management said on the earnings call that margins would recover in the second half.",
          "The dividend will be paid to shareholders of record as of the end of the month.",
          "Volatility picked up in the final hour of trading as oil prices slipped."]
TRIP = ["The ferry leaves the old port twice a day and the crossing takes about ninety minutes.",
        "Most travellers need a visa on arrival, which can be paid in cash at the airport.",
        "Our hostel is a ten-minute walk from the central station and has a rooftop terrace.",
        "The best time to visit is late spring, before the summer crowds arrive.",
        "Cabins on deck 7 have a private balcony and ocean views.",
        "The campsite has hot showers, a small shop and pitches shaded by pine trees.",
        "Check-in is from 3 pm; late arrivals should let the host know in advance."]
TECH = ["The build fails because the dependency resolver picks an incompatible version.",
        "This endpoint returns a paginated list of resources; use the cursor to fetch the next page.",
        "Null pointer dereference when the config file is missing",
        "Set the environment variable before running the migration script.",
        "Expected 200 but received 401: the token has expired.",
        "Refactor the retry logic so that it backs off exponentially."]


def prose(pool, low, high):
    return " ".join(some(pool, low, high))


# --- the eleven labels ----------------------------------------------------------

def entertainment():
    name = compound()
    form = RNG.randint(0, 5)
    if form == 0:  # podcast episode page
        page = inline(name + " Podcast", "Episodes", "About", "Listen on", "Follow show") + block(
            "Ep. %d — %s and the %s" % (RNG.randint(1, 300), one(LEFT), one(["Heist", "Haunting", "Rematch", "Comeback"])),
            "%d min · %s" % (RNG.randint(20, 140), day()), "Show notes",
            prose(GOSSIP, 2, 4).capitalize() + ". " + prose(ESSAY, 1, 2)) + inline("Play episode", "1x", "Skip 30s", "Transcript")
        return web(name, name + " Podcast", page)
    if form == 1:  # anime / series episode list
        page = inline(name, "Browse", "Simulcasts", "Watchlist", "Premium") + block(one(LEFT) + " " + one(["Chronicles", "Saga", "Legends"]))
        for ep in range(1, RNG.randint(4, 12)):
            page += block("E%d - %s %s" % (ep, one(LEFT), one(["Awakens", "Returns", "Falls", "Rises"])),
                          "%d:%02d" % (RNG.randint(20, 25), RNG.randint(0, 59)))
        page += inline("Sub | Dub", "Add to queue", "Rate this series")
        return web(name, "Watch " + name, page)
    if form == 2:  # live sports scoreboard and commentary
        a, b = compound() + " FC", compound() + " United"
        page = inline(name + " Sport", "Scores", "Fixtures", "Tables", "Live") + block(
            "%s %d - %d %s" % (a, RNG.randint(0, 4), RNG.randint(0, 4), b), "%d'" % RNG.randint(1, 90))
        for _ in range(RNG.randint(4, 10)):
            page += block("%d' %s" % (RNG.randint(1, 90), one(["Yellow card for the home captain.", "Corner kick, cleared.",
                                                                  "GOAL! A stunning strike from outside the box.",
                                                                  "Substitution: fresh legs up front.", "Offside flag goes up."])))
        page += block(one(GOSSIP))
        return web(name, a + " vs " + b + " live", page)
    if form == 3:  # photo/short video social app
        page = inline(name, "Stories", "Reels", "Explore", "Create", "Activity")
        for _ in range(RNG.randint(3, 8)):
            page += inline(one(PEOPLE).split()[0].lower() + "_" + one(RIGHT), "%dk likes" % RNG.randint(1, 900)) + block(
                one(GOSSIP) + " " + one(["🔥", "😂", "#weekend", "#throwback", ""]), "View all %d comments" % RNG.randint(2, 400))
        return web(name, name, page) if chance(0.5) else native(name, page)
    if form == 4:  # web comic / board game
        if chance(0.5):
            page = inline(name + " Comics", "Latest", "Archive", "Random", "Next page", "Previous page") + block(
                "Chapter %d: The %s" % (RNG.randint(1, 90), one(RIGHT).capitalize()), "Author's note: " + one(GOSSIP)) + inline(
                "%d comments" % RNG.randint(5, 800), "Subscribe")
            for _ in range(RNG.randint(2, 6)):
                page += block(one(PEOPLE).split()[0] + ": " + one(GOSSIP))
        else:
            page = inline(name + " Chess", "Play", "Puzzles", "Learn", "Watch") + block(
                "%s (%d) vs %s (%d)" % (one(PEOPLE), RNG.randint(800, 2400), one(PEOPLE), RNG.randint(800, 2400))) + inline(
                "Your move", "Offer draw", "Resign", "%d:%02d" % (RNG.randint(0, 9), RNG.randint(0, 59))) + block(
                " ".join("%d. %s" % (i, one(["e4 e5", "Nf3 Nc6", "Bb5 a6", "d4 exd4", "O-O Nf6"])) for i in range(1, 8)))
        return web(name, name, page)
    page = inline(name + " Video", "Trending", "Premieres", "Watch later", "Channels") + block(
        "%s's %s %s" % (one(PEOPLE).split()[0], one(["wildest", "cosiest", "longest"]), one(["road trip", "bake-off", "prank", "unboxing"])))
    page += inline("%d,%03d views" % (RNG.randint(1, 999), RNG.randint(0, 999)), "Premiered " + day(), "Join", "Thanks")
    page += block(prose(GOSSIP, 1, 3)) + block(*["%s · %s" % (one(GOSSIP), one(PEOPLE)) for _ in range(RNG.randint(3, 9))])
    return web(name, name + " Video", page)


def messaging():
    name = compound()
    if chance(0.45):  # mail thread
        page = inline(name + " Mail", "New message", "Inbox %d" % RNG.randint(1, 500), "Snoozed", "Outbox", "Labels",
                      "Receipts", "Newsletters")
        for _ in range(RNG.randint(2, 8)):
            page += block("%s — %s — %s" % (one(PEOPLE), one(TALK), day()))
        page += block(one(TALK), "From: " + one(PEOPLE), "To: me",
                      "Hi,\n" + prose(TALK, 2, 5) + " " + (prose(ESSAY, 1, 2) if chance(0.4) else ""),
                      "Kind regards, " + one(PEOPLE).split()[0]) + inline("Reply", "Forward", "Mark unread", "Move to")
        return web(name, "Mail - " + name, page) if chance(0.5) else native(name, page)
    page = inline(name, "Conversations", "Unread", "Groups", "Saved items") + block(
        one(["Weekend crew", "Ops channel", one(PEOPLE), "Neighbours", "Design guild"]))
    for _ in range(RNG.randint(4, 16)):
        page += inline(one(PEOPLE).split()[0], clock()) + block(one(TALK + GOSSIP[:3]))
    page += inline(one(["Write to the group", "Say something…", "New message"]), one(["Send", "➤", "Add file"]))
    return web(name, name + " chat", page) if chance(0.4) else native(name, page)


def online_meeting():
    name = compound()
    who = RNG.sample(PEOPLE, RNG.randint(3, 10))
    page = inline(name + " " + one(["Huddle", "Conference", "Webinar", "Room"]), "%d:%02d:%02d" % (
        RNG.randint(0, 1), RNG.randint(0, 59), RNG.randint(0, 59)))
    page += inline(*who) + inline(*some(["Mute all", "Turn camera on", "Turn camera off", "Microphone", "Gallery view",
                                          "Speaker view", "Share content", "People (%d)" % len(who), "Hand raised",
                                          "Hang up", "Leave room", "Live transcript", "Q&A", "Polls", "Background blur"], 4, 9))
    if chance(0.5):
        page += block("Transcript") + block(*["%s  %s" % (one(who), one(MEETING_TALK)) for _ in range(RNG.randint(3, 8))])
    page += block("Messages") + block(*["%s %s: %s" % (clock(), one(who).split()[0], one(MEETING_TALK + TALK[:4]))
                                        for _ in range(RNG.randint(2, 10))])
    page += inline(one(["Message everyone", "Ask a question", "Send to all participants"]))
    return web(name, name + " | Room", page) if chance(0.5) else native(name, page)


def online_shopping():
    name = compound()
    form = RNG.randint(0, 3)
    head = inline(name, "Departments", "Search " + name, "My account", "Basket (%d)" % RNG.randint(0, 9), "Track order")
    item = "%s %s" % (one(LEFT), one(["Sofa Bed", "Hiking Boots", "Stand Mixer", "Sunglasses", "Carry-on Suitcase",
                                        "Noise Cancelling Headphones", "Bamboo Sheets", "Electric Toothbrush", "E-reader"]))
    if form == 0:
        page = head + block(item, "★★★★☆ %d reviews" % RNG.randint(3, 5000), price()) + inline(
            "Choose a size", "Add to basket", "Buy with one tap", "Click & collect", "In stock online") + block(
            "Product details", *some(PRODUCT_DETAILS, 3, 6)) + block("Reviews") + block(
            *["%s: %s" % (one(PEOPLE), one(["Comfy and sturdy.", "Arrived damaged, refund was quick.", "Worth every penny.",
                                             "Smaller than expected."])) for _ in range(RNG.randint(1, 5))])
    elif form == 1:  # second-hand listing
        page = head + block(item + " — barely used", price(), "Posted %s in %s" % (day(), one(LEFT) + "ville")) + inline(
            "Message seller", "Make offer", "Save listing", "Collection only", "Seller rating 4.%d" % RNG.randint(0, 9)) + block(
            "Selling because we moved. " + prose(PRODUCT_DETAILS, 1, 3))
    elif form == 2:  # order history / tracking
        page = head + block("Your orders") + block(*["Order #%d · %s · %s · %s" % (
            RNG.randint(100000, 999999), item, price(), one(["Delivered", "Out for delivery", "Dispatched", "Return started"]))
                                                     for _ in range(RNG.randint(2, 6))]) + inline("Buy it again", "Write a review")
    else:  # food delivery
        page = head + block(compound() + " Kitchen", "Delivery in %d-%d min" % (RNG.randint(10, 25), RNG.randint(26, 60))) + block(
            *["%s %s" % (one(["Pad thai", "Margherita pizza", "Falafel wrap", "Ramen", "Poke bowl", "Burrito"]), price())
              for _ in range(RNG.randint(3, 9))]) + inline("Add", "Go to checkout", "Delivery fee " + price())
    return web(name, item + " | " + name, page)


def other():
    name = compound()
    form = RNG.randint(0, 6)
    if form == 0:  # video editor timeline
        page = inline("Media pool", "Timeline", "Effects", "Color", "Audio mixer", "Render queue", "Clip %d" % RNG.randint(1, 40),
                      "00:%02d:%02d:%02d" % (RNG.randint(0, 59), RNG.randint(0, 59), RNG.randint(0, 24)), "Razor", "Ripple delete")
    elif form == 1:  # accounting / invoices
        page = inline(name + " Books", "Invoices", "Expenses", "Bank feeds", "Reports", "VAT return") + block(
            *["INV-%04d %s %s %s" % (RNG.randint(1, 9999), one(PEOPLE), price(), one(["Paid", "Overdue", "Draft"])) for _ in range(RNG.randint(3, 8))])
    elif form == 2:  # smart home
        page = inline(name + " Home", "Living room", "Kitchen", "Thermostat %d°" % RNG.randint(16, 24), "Lights off",
                      "Front door locked", "Camera offline", "Scenes", "Good night", "Energy today %.1f kWh" % (RNG.random() * 20))
    elif form == 3:  # kanban board for a household or marketing project
        page = inline(name + " Boards", "To do", "Doing", "Done", "Add a card", "Filter", "Members") + block(
            *[one(["Book venue", "Order flyers", "Renew car insurance", "Plan summer party", "Print posters", "Paint fence",
                   "Update price list", "Photo shoot for catalogue"]) for _ in range(RNG.randint(4, 10))])
    elif form == 4:  # HR / tax / government form
        page = inline(name + " Portal", "Personal details", "Step %d of 5" % RNG.randint(1, 5), "National insurance number",
                      "Date of birth", "Postcode", "Save and continue", "Back") + block(
            "Tell us about your income from self-employment for the tax year.")
    elif form == 5:  # DAW
        page = inline("Tracks", "Drums", "Bass", "Vocals", "Synth pad", "BPM %d" % RNG.randint(70, 170), "Metronome", "Loop",
                      "Mixer", "Bounce", "Quantize", "Piano roll", "Master")
    else:  # photo library and e-signature
        page = one([inline("All photos", "Years", "Months", "Albums", "Shared", "Imports", "Hidden", "%d items" % RNG.randint(10, 9000),
                           "Edit", "Rotate", "Slideshow"),
                    inline(name + " Sign", "Documents", "Waiting for others", "Completed", "Sign here", "Initial", "Date signed",
                           "Finish", "Decline to sign") + block("Rental agreement — %s" % one(PEOPLE))])
    return native(name, page) if chance(0.6) else web(name, name, page)


def programming():
    name = compound()
    form = RNG.randint(0, 4)
    fn = one(["fetchOrders", "parse_header", "RetryPolicy", "computeChecksum", "load_settings", "renderRow"])
    if form == 0:  # IDE with Kotlin/Java
        page = inline(name + " IDE", "Project", "Structure", "Build Variants", "Logcat", "Gradle", "Git: main") + block(
            "package com.%s.app" % name.lower(), "", "class %s(private val repo: Repository) {" % fn[0].upper() + fn[1:],
            "    suspend fun %s(id: Long): Result<Order> {" % fn, "        val response = repo.get(id) ?: return Result.failure(NotFound())",
            "        return Result.success(response.toDomain())", "    }", "}") + inline("BUILD SUCCESSFUL in %ds" % RNG.randint(2, 90))
    elif form == 1:  # API client with JSON
        page = inline(name, "Collections", "Environments", "GET", "https://api.%s/v2/orders?limit=20" % site_of(name), "Send",
                      "Params", "Headers", "Body", "Status: %d" % one([200, 201, 401, 500]), "Time: %d ms" % RNG.randint(20, 900)) + block(
            "{", '  "id": %d,' % RNG.randint(1, 9999), '  "status": "shipped",', '  "items": [ ... ]', "}")
    elif form == 2:  # CI log
        page = inline(name + " CI", "Pipelines", "Jobs", "Artifacts", "Retry job") + block(
            *["$ " + one(["./gradlew test", "pytest -q", "cmake --build build", "yarn lint", "go vet ./..."]),
              "Step %d/%d : RUN pip install -r requirements.txt" % (RNG.randint(1, 9), RNG.randint(10, 20)),
              one(TECH), "ERROR: Job failed: exit code %d" % RNG.randint(1, 2)])
    elif form == 3:  # bug tracker with stack trace
        page = inline(name + " Tracker", "Backlog", "Sprint %d" % RNG.randint(1, 60), "Create issue") + block(
            "BUG-%d %s" % (RNG.randint(100, 9999), one(TECH)), "Steps to reproduce", "1. Open settings 2. Tap export",
            "java.lang.IllegalStateException: %s" % fn, "    at com.%s.%s(%s.kt:%d)" % (name.lower(), fn, fn, RNG.randint(10, 400)),
            "    at android.os.Handler.dispatchMessage(Handler.java:106)") + inline("Assignee", one(PEOPLE), "Priority: Major")
    else:  # regex tester / YAML / Dockerfile
        page = inline(name, "Explorer", "docker-compose.yml", "Dockerfile", ".env") + block(
            "FROM python:3.12-slim", "WORKDIR /srv", "COPY . .", "RUN pip install --no-cache-dir -r requirements.txt",
            "services:", "  api:", "    build: .", "    ports:", "      - \"8080:8080\"", "# " + one(TECH))
    return native(name, page) if chance(0.5) else web(name, name, page)


def reading():
    name = compound()
    form = RNG.randint(0, 4)
    title = one(["The Long Quiet of the Northern Lakes", "Why Our Cities Are Getting Hotter", "A Short History of the Postal Horn",
                 "Inside the Race to Map the Seafloor", "What the Letters Tell Us", "The Town That Lost Its River",
                 "Notes on Patience", "How Bread Built an Empire", "The Last Lighthouse Keepers"])
    if form == 0:  # long-form essay
        page = inline(name + " Review", "Essays", "Fiction", "Archive", "Donate") + block(
            title, "by " + one(PEOPLE) + " · " + day(), *[prose(ESSAY, 2, 5) for _ in range(RNG.randint(3, 7))])
    elif form == 1:  # recipe blog (mostly story)
        page = inline(name + " Kitchen", "Recipes", "About me", "Jump to recipe") + block(
            title.replace("History", "Recipe"), prose(RECIPE + ESSAY, 3, 6), prose(ESSAY, 2, 4), "Method", *some(RECIPE, 2, 4))
    elif form == 2:  # research paper
        page = inline("Journal of " + one(["Coastal", "Urban", "Historical", "Applied"]) + " Studies", "PDF", "Cite", "Share") + block(
            title, ", ".join(RNG.sample(PEOPLE, 3)), "Abstract", prose(ESSAY, 3, 5), "1. Introduction", prose(ESSAY, 2, 4),
            "References")
    elif form == 3:  # local news
        page = inline(name + " Gazette", "Local", "Council", "Schools", "Weather", "Obituaries", "e-Edition") + block(
            title, "Reporter " + one(PEOPLE), *[prose(ESSAY, 1, 3) for _ in range(RNG.randint(3, 6))], "Most read")
    else:  # PDF report viewer
        page = inline(name + " Viewer", "Page %d / %d" % (RNG.randint(1, 60), RNG.randint(61, 200)), "Zoom", "Find") + block(
            "Annual report on " + title.lower(), *[prose(ESSAY, 2, 4) for _ in range(RNG.randint(2, 5))])
        return native(name + " Viewer", page)
    return web(name, title, page)


def stocks_research():
    name = compound()
    form = RNG.randint(0, 4)
    sym = "".join(RNG.choice("QWXYZKVJ") for _ in range(3))
    if form == 0:  # fund factsheet
        page = inline(name + " Invest", "Funds", "ETFs", "Research") + block(
            "%s Global Equity Fund (%s)" % (compound(), sym), "NAV %.2f" % (RNG.random() * 300),
            "1 yr %+.1f%%  3 yr %+.1f%%  5 yr %+.1f%%" % (RNG.uniform(-20, 30), RNG.uniform(-20, 40), RNG.uniform(-10, 80)),
            "Top holdings", *["%s %.1f%%" % (compound(), RNG.random() * 8) for _ in range(5)], prose(MARKET, 1, 3))
    elif form == 1:  # earnings call transcript
        page = inline(name + " Markets", "Earnings", "Transcripts", sym) + block(
            "%s Q%d %d Earnings Call Transcript" % (sym, RNG.randint(1, 4), RNG.randint(2022, 2027)),
            *["%s — %s" % (one(PEOPLE), prose(MARKET, 1, 2)) for _ in range(RNG.randint(3, 6))])
    elif form == 2:  # options chain
        page = inline(name + " Trader", sym, "Options chain", "Calls", "Puts", "Expiry " + day(), "Strike", "Bid", "Ask",
                      "Open interest", "Implied volatility") + block(
            *["%d  %.2f  %.2f  %d" % (RNG.randint(50, 300), RNG.random() * 20, RNG.random() * 20, RNG.randint(10, 9000)) for _ in range(RNG.randint(4, 10))])
    elif form == 3:  # forex ticket
        pair = one(["EUR/USD", "GBP/JPY", "USD/CHF", "AUD/NZD"])
        page = inline(name + " FX", pair, "%.4f" % RNG.uniform(0.5, 1.9), "Spread %.1f" % RNG.random(), pair.split("/")[1] + "Buy",
                      pair.split("/")[0] + "Sell", "Lots", "Take profit", "Stop", "Margin required " + price(), "Economic calendar") + block(prose(MARKET, 1, 2))
    else:  # analyst ratings / dividend calendar
        page = inline(name + " Research", sym, "Analyst ratings", "Price target", "Dividends", "Ex-dividend date " + day()) + block(
            *["%s · %s · target %s" % (compound() + " Securities", one(["Overweight", "Hold", "Underperform", "Strong buy"]), price())
              for _ in range(RNG.randint(3, 8))], prose(MARKET, 1, 3))
    return web(name, sym + " | " + name, page) if chance(0.8) else native(name, page)


def travel_research():
    name = compound()
    place = one(["Isla " + one(LEFT), one(LEFT) + " Bay", "Port " + one(LEFT), one(LEFT) + "holm", "San " + one(LEFT)])
    form = RNG.randint(0, 4)
    if form == 0:  # cruise search
        page = inline(name + " Cruises", "Destinations", "Ships", "Deals") + block(
            *["%d-night %s cruise from %s · from %s pp" % (RNG.randint(3, 14), one(["Baltic", "Caribbean", "Fjords", "Adriatic"]),
                                                          place, price()) for _ in range(RNG.randint(3, 7))], one(TRIP)) + inline("View itinerary", "Cabin types")
    elif form == 1:  # hostel
        page = inline(name, "Hostels in " + place, "Dates", "Guests") + block(
            compound() + " Hostel", "Dorm bed from " + price(), "Rated %.1f · Fabulous" % RNG.uniform(8, 9.9), prose(TRIP, 2, 4)) + inline(
            "Choose room", "Free breakfast", "Lockers", "24-hour reception")
    elif form == 2:  # travel forum question
        page = inline(name + " Travel Forum", "Destinations", "Ask a question") + block(
            "First time in %s — itinerary advice?" % place, prose(TRIP, 1, 2),
            *["%s: %s" % (one(PEOPLE), prose(TRIP, 1, 2)) for _ in range(RNG.randint(2, 5))])
    elif form == 3:  # ferry timetable / visa info
        page = inline(name + " Ferries", "Routes", "Timetables", "Book", "Vehicle") + block(
            "%s → %s" % (place, one(LEFT) + " Island"), *["Dep %s · Arr %s · %s" % (clock(), clock(), price()) for _ in range(RNG.randint(3, 8))],
            one(TRIP))
    else:  # holiday package / campsite
        page = inline(name + " Holidays", "Package holidays", "All inclusive", "Campsites", "Departure airport") + block(
            "%d nights in %s" % (RNG.randint(3, 14), place), "Flights + hotel from %s pp" % price(), prose(TRIP, 2, 4)) + inline("Check prices", "Pitch types")
    return web(name, place + " | " + name, page)


def two_factor():
    name = compound()
    page = inline(name) + one([
        block("Confirm it's you", "We've sent a 6-digit code by text to +44 ••• ••• %03d" % RNG.randint(0, 999)) + inline("Enter the code", "Didn't get a text?", "Confirm"),
        block("Approve this payment in your %s app" % name, "Open the app on your phone to confirm a payment of %s to %s." % (price(), compound())) + inline("I've approved it", "Cancel payment"),
        block("Sign in with a passkey", "Use your fingerprint, face or screen lock to verify.") + inline("Use another device", "Continue"),
        block("Set up two-step sign-in", "Scan this QR code with your authenticator, then type the code it shows.") + inline("Can't scan it?", "Next"),
        block("Your backup codes", "Keep these one-time codes somewhere safe.") + inline(*["%04d-%04d" % (RNG.randint(0, 9999), RNG.randint(0, 9999)) for _ in range(6)]) + inline("Download", "Print"),
        block("Security check", "Type the code we texted to the number ending %02d." % RNG.randint(0, 99)) + inline("Security code", "Verify and sign in", "Send again"),
        block("Extra verification needed", "Enter the code from your hardware token to finish signing in.") + inline("Token code", "Submit")])
    if chance(0.3):
        page += block("Having trouble? Contact support or use another verification method.")
    return web(name, "Secure sign-in · " + name, page) if chance(0.75) else native(name, page)


def none():
    name = compound()
    form = RNG.randint(0, 6)
    if form == 0:
        return web(name, "Problem loading page", block(
            "Unable to connect", "Quokka can’t establish a connection to the server at %s." % site_of(name),
            "The site could be temporarily unavailable or too busy. Try again in a few moments.") + inline("Try Again"))
    if form == 1:
        return web(name, site_of(name), block("This page isn’t working", "%s didn’t send any data." % site_of(name),
                                               "ERR_EMPTY_RESPONSE") + inline("Reload", "Details"))
    if form == 2:
        return web(name, "We'll be back soon", block("Down for maintenance", "We're upgrading our systems and will be back shortly. Thank you for your patience."))
    if form == 3:  # lock screen with notifications
        page = inline("%d:%02d" % (RNG.randint(1, 12), RNG.randint(0, 59)), day())
        for _ in range(RNG.randint(1, 4)):
            page += inline(one([compound(), "Texts", "Inbox", "Deliveries"]), one(["now", "2m", "1h"])) + block(
                one(TALK + ["Your parcel is out for delivery", "Low battery: 10% remaining", "Storage almost full"]))
        return page + inline(one(["Press Enter to unlock", "Use fingerprint to unlock", "Locked"]))
    if form == 4:  # splash
        return inline(name, one(["Starting up…", "Warming up", "Syncing your library…", "Almost ready…"]), "v%d.%d" % (RNG.randint(1, 9), RNG.randint(0, 20)))
    if form == 5:  # blank and bare
        return one([inline(name), inline(name, "Open a file to get started"), [], inline("Blank page"), inline(name, "Window")])
    return web(name, "Hmm…", block("DNS_PROBE_FINISHED_NXDOMAIN", "Check if there is a typo in %s." % site_of(name)) + inline("Search instead"))


LABELS = {"entertainment": entertainment, "messaging": messaging, "online_meeting": online_meeting,
          "online_shopping": online_shopping, "other": other, "programming": programming, "reading": reading,
          "stocks_research": stocks_research, "travel_research": travel_research, "two_factor": two_factor, "none": none}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--per-label", type=int, default=40)
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    for label in sorted(LABELS):
        lines = ["# Held-out windows written by tools/classifier_corpus/write_held_out.py; never trained on."]
        for i in range(args.per_label):
            text = join(LABELS[label](), glued=i % 2 == 0)
            lines.append(text.replace("\\", "\\\\").replace("\n", "\\n") if text.strip() else "(empty)")
        with open(os.path.join(args.output, label + ".txt"), "w", encoding="utf-8", newline="\n") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
