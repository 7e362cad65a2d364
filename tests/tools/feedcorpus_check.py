#!/usr/bin/env python3
"""Runs feeddump over every NAME.xml of a feed corpus and compares each article field with the
parse in NAME.json beside it (gofeed's field names; see the corpus README).

usage: feedcorpus_check.py <wine> <feeddump.exe> <corpus folder>
"""
import datetime
import json
import os
import re
import subprocess
import sys

# Cases the program must read differently from the other parser, and why.
UNREAD = "unread"
DIFFERENCES = {
    "version_rdf_090": (UNREAD, "an rdf:RDF root outside the RSS 1.0 namespace (RSS 0.90) is no feed "
                                "the program reads"),
    "issue_305_bare_ampersand": (UNREAD, "not well-formed XML (a bare '&'): the DOM refuses the document"),
    "issue_320_legacy_entity_prefix": (UNREAD, "not well-formed XML ('&copy=' is no entity reference): "
                                               "the DOM refuses the document"),
    "rss_channel_item_illegal_char": (UNREAD, "a control character XML 1.0 forbids: the DOM refuses "
                                              "the document"),
    "rss_channel_item_title_naked_markup": ({"Title": "Item Title"},
                                            "a field is the element's text, not the markup inside it"),
    "rdf_item_title_naked_markup": ({"Title": "Item Title"},
                                    "a field is the element's text, not the markup inside it"),
    "rss_channel_item_category": ({"Subject": "Item Category 2"},
                                  "a later element of the same kind overwrites an earlier one"),
    "rss_channel_item_category_escaped_markup": ({"Subject": "<p>Item Category 2</p>"},
                                                 "a later element of the same kind overwrites an "
                                                 "earlier one"),
    "rss_channel_item_category_cdata_escaped_markup": ({"Subject": "&lt;p&gt;Item Category 2&lt;/p&gt;"},
                                                       "a later element of the same kind overwrites "
                                                       "an earlier one"),
    "rss_channel_item_category_cdata_naked_markup": ({"Subject": "<p>Item Category 2</p>"},
                                                     "a later element of the same kind overwrites an "
                                                     "earlier one"),
    "rss_channel_item_category_naked_markup": ({"Subject": "Item Category 2"},
                                               "the last category wins, and a field is the "
                                               "element's text, not its markup"),
    "rss_channel_item_xml_base": ({"Link": "post/1"},
                                  "the link is taken as written; xml:base is not applied"),
    "rss_channel_item_links": ({"Link": "http://example2.org"},
                               "a field is an element's text: the last link element, empty but for "
                               "an href attribute, maps nothing"),
    "rdf_item_links": ({"Link": "http://example2.org"},
                       "a field is an element's text: the last link element, empty but for an "
                       "href attribute, maps nothing"),
    "rss_channel_language": (UNREAD, "not well-formed XML (mismatched end tag): the DOM refuses the "
                                     "document"),
}

FIELDS = ["SiteName", "Title", "Description", "Link", "Subject", "Creator", "Date", "SiteUrl",
          "ImageUrl", "ImageFile", "AudioUrl", "VideoUrl", "FlashUrl", "SitePath", "SiteId"]


def first(values):
    if not values:
        return ""
    value = values[0]
    return value.get("value", "") if isinstance(value, dict) else value


def text_of_html(html):
    """What remains of a description once its tags are gone, white space collapsed."""
    return " ".join(re.sub(r"<[^>]*>", " ", html).split())


def rfc822_offset(text):
    """The signed zone offset of an RFC 822 date, None for a zone without a sign (GMT, EST...)."""
    zone = text.split()[-1]
    match = re.fullmatch(r"([+-])(\d\d)(\d\d)", zone)
    if not match:
        return None
    delta = datetime.timedelta(hours=int(match.group(2)), minutes=int(match.group(3)))
    return delta if match.group(1) == "+" else -delta


def expected_date(item, now):
    """The program moves the written time by the zone offset in the offset's direction, unless
    that would be after now; the other parser gives the instant in UTC."""
    if item.get("pubDateParsed"):
        instant = datetime.datetime.fromisoformat(item["pubDateParsed"].replace("Z", "+00:00"))
        offset = rfc822_offset(item.get("pubDate", ""))
    else:
        written = first(item.get("dcExt", {}).get("date"))
        if not written:
            return ""
        instant = datetime.datetime.fromisoformat(written.replace("Z", "+00:00"))
        offset = instant.utcoffset() if re.search(r"[+-]\d\d:\d\d$", written) else None
    utc = instant.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    as_written = utc + (offset or datetime.timedelta())
    if offset is not None and as_written + offset <= now:
        as_written += offset
    return as_written.strftime("%Y/%m/%d %H:%M:%S")


def expected_article(item, now):
    dc = item.get("dcExt", {})
    description = item.get("content") or item.get("description") or ""
    article = {field: "" for field in FIELDS}
    article.update({
        "Title": item.get("title", ""),
        "Description": description,
        "Link": item.get("link", ""),
        "Subject": first(item.get("categories")) or first(dc.get("subject")),
        "Creator": first(dc.get("creator")),
        "Date": expected_date(item, now),
        "SiteId": 0,
    })
    return article


def check_case(wine, feeddump, folder, name, now):
    """A list of problems; empty when the case reads as expected."""
    with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
        expected = [expected_article(item, now) for item in json.load(f).get("items", [])]
    path = "Z:" + os.path.join(folder, name + ".xml").replace("/", "\\")
    # A captured stderr makes Wine wait on its service processes for a second per run.
    run = subprocess.run([wine, feeddump, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60)
    articles = [json.loads(line) for line in run.stdout.decode("utf-8").splitlines() if line]
    difference, _ = DIFFERENCES.get(name, ({}, ""))
    if difference == UNREAD:
        if run.returncode != 1 or articles:
            return [f"expected the feed to be refused, got exit {run.returncode} and {len(articles)} articles"]
        return []
    if run.returncode != 0:
        return [f"exit {run.returncode}"]
    if len(articles) != len(expected):
        return [f"{len(articles)} articles, expected {len(expected)}"]
    problems = []
    for index, (got, want) in enumerate(zip(articles, expected)):
        want.update(difference)
        for field in FIELDS:
            mine, theirs = got.get(field), want[field]
            if field == "Description":
                mine, theirs = text_of_html(mine or ""), text_of_html(theirs)
            if mine != theirs:
                problems.append(f"article {index} {field}: {mine!r}, expected {theirs!r}")
    return problems


def main():
    wine, feeddump, folder = sys.argv[1:4]
    if not os.path.isdir(folder):
        # ctest counts this line as a skip (the tests' SKIP_REGULAR_EXPRESSION), not as a pass.
        print(f"[  SKIPPED ] no feed corpus at {folder}")
        return 0
    now = datetime.datetime.now()
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".xml"))
    failures = 0
    for name in names:
        problems = check_case(wine, feeddump, folder, name, now)
        for problem in problems:
            print(f"{name}: {problem}")
        failures += bool(problems)
    unknown = sorted(set(DIFFERENCES) - set(names))
    for name in unknown:
        print(f"{name}: listed as read differently but not in the corpus")
    print(f"{len(names) - failures} of {len(names)} cases read as expected")
    return 1 if failures or unknown else 0


if __name__ == "__main__":
    sys.exit(main())
