// The glossary of market-profile and house-method terms, and the matcher that
// finds those terms in running text. Pure data and text rules: the panel turns
// the matcher's pieces into links, so nothing here knows about React or HTML.

export type GlossaryCategory = "TPO Profile" | "Auction process" | "House method";

export interface GlossaryEntry {
  id: string;
  term: string;
  aliases?: string[];
  category: GlossaryCategory;
  /** One sentence, the tooltip text. */
  short: string;
  /** One paragraph, the learn-tab text. */
  long: string;
}

export const glossaryCategories: readonly GlossaryCategory[] = ["TPO Profile", "Auction process", "House method"];

const tpo = "TPO Profile" as const;
const auc = "Auction process" as const;
const house = "House method" as const;

export const glossary: readonly GlossaryEntry[] = [
  {
    id: "market-profile",
    term: "TPO Profile",
    category: tpo,
    short: "A chart that stacks letters at each price by time period, showing where the market spent its time.",
    long: "A TPO profile turns a session sideways: each 30-minute period gets a letter, and the letter is printed at every price traded in that period. The rows grow into a distribution whose shape shows where trade was accepted, where it was brief, and how the auction developed through the day.",
  },
  {
    id: "tpo",
    term: "TPO",
    aliases: ["Time Price Opportunity", "TPOs"],
    category: tpo,
    short: "One letter in the profile: a price that traded during one time period.",
    long: "A Time Price Opportunity is the building block of the profile. Each time period prints one letter at every price it touched, so the count of letters at a price measures how much time the market spent there. Counting TPOs, not volume, is what gives the profile its time-based view of value.",
  },
  {
    id: "poc",
    term: "POC",
    aliases: ["Point of Control"],
    category: tpo,
    short: "The price with the most activity in the profile, where the market found the most agreement.",
    long: "The Point of Control is the single price row where the most trade took place, by time or by volume depending on the profile. It marks the fairest price of the session. When several rows tie, the one nearest the middle of the range is taken. The POC often acts as a magnet when price returns to the area.",
  },
  {
    id: "tpoc",
    term: "TPOC",
    aliases: ["Time POC", "TPO POC"],
    category: tpo,
    short: "The point of control by time: the price row with the most TPO letters.",
    long: "The TPO point of control counts letters rather than contracts. It is the price where the market spent the most time periods, and so the level that the most participants saw as fair over the session. It can differ from the volume POC when a burst of volume traded quickly at another price.",
  },
  {
    id: "vpoc",
    term: "VPOC",
    aliases: ["Volume POC"],
    category: tpo,
    short: "The point of control by volume: the price where the most contracts changed hands.",
    long: "The volume point of control is the price row with the highest traded volume. Where it sits against the TPO POC tells whether the heavy business agreed with the time spent: a VPOC well away from the TPOC shows size trading at a price the market did not linger at.",
  },
  {
    id: "value-area",
    term: "Value Area",
    aliases: ["value-area", "VA"],
    category: tpo,
    short: "The range of prices around the POC holding about 70 % of the session's activity.",
    long: "The value area grows outward from the point of control, adding the busier neighbouring rows until about 70 % of the activity is inside. It is the range the market accepted as fair. Trade above value is expensive, below is cheap, and where today's value sits against yesterday's tells who is in control.",
  },
  {
    id: "vah",
    term: "VAH",
    aliases: ["Value Area High"],
    category: tpo,
    short: "The top edge of the value area, the highest price still inside accepted value.",
    long: "The value area high is the upper boundary of the range that held about 70 % of the activity. Sellers tend to respond near it in a balanced market, and acceptance above it argues that value is moving higher. A return to the prior session's VAH is one of the most watched tests of the day.",
  },
  {
    id: "val",
    term: "VAL",
    aliases: ["Value Area Low"],
    category: tpo,
    short: "The bottom edge of the value area, the lowest price still inside accepted value.",
    long: "The value area low is the lower boundary of the accepted range. Buyers tend to respond near it when the market is in balance, and time spent below it argues that value is moving lower. Whether price holds or breaks the prior VAL is often the first question of a new session.",
  },
  {
    id: "initial-balance",
    term: "Initial Balance",
    aliases: ["IB"],
    category: tpo,
    short: "The range of the first two 30-minute periods of the regular session.",
    long: "The initial balance is the high and low set during the first hour of regular trading, the first two 30-minute periods. It is the range the early, mostly short-term traders agreed on. How far and how often the day extends beyond it is a key sign of whether longer-term participants are active.",
  },
  {
    id: "range-extension",
    term: "Range extension",
    aliases: ["elongated", "elongated profile", "elongated day"],
    category: tpo,
    short: "Trade beyond the initial balance, showing that participants pushed the range further.",
    long: "Range extension is any trade above the initial balance high or below its low. It shows that someone with a longer horizon was willing to move price to a new area. Extension on one side that holds makes an elongated profile; extension that is quickly rejected shows the push found no follow-through.",
  },
  {
    id: "single-prints",
    term: "Single prints",
    aliases: ["single print"],
    category: tpo,
    short: "Rows printed by only one letter inside the profile, left behind by a fast move.",
    long: "Single prints are prices inside the range where only one time period traded. They mark a fast, one-sided move that the market did not stop to trade through. They often act as support or resistance on a return, and when they are filled in later the move that made them has been fully tested.",
  },
  {
    id: "buying-tail",
    term: "Buying tail",
    category: tpo,
    short: "Single prints at the session low: buyers stepped in quickly and pushed price away.",
    long: "A buying tail is a run of single prints at the bottom of the profile. It shows that low prices were rejected fast, with responsive or initiative buyers lifting the market before it could spend time there. A tail of two or more rows is read as good excess and a firm low for the session.",
  },
  {
    id: "selling-tail",
    term: "Selling tail",
    category: tpo,
    short: "Single prints at the session high: sellers stepped in quickly and pushed price away.",
    long: "A selling tail is a run of single prints at the top of the profile. High prices were rejected fast, sellers hitting the market before it could build time there. A tail of two or more rows is read as good excess and marks a high that the market is unlikely to revisit soon.",
  },
  {
    id: "poor-high",
    term: "Poor high",
    category: tpo,
    short: "A session high with no tail, several letters wide and flat: the auction there looks unfinished.",
    long: "A poor high is a flat top to the profile, with two or more letters at the high and no selling tail. The auction stopped without a sharp rejection, so the high is seen as unfinished business. Price often comes back to take it out before the market can move lower in earnest.",
  },
  {
    id: "poor-low",
    term: "Poor low",
    category: tpo,
    short: "A session low with no tail, several letters wide and flat: the auction there looks unfinished.",
    long: "A poor low is a flat bottom to the profile, with two or more letters at the low and no buying tail. Buyers never showed the urgency that a tail would record, so the low is weak. The market often returns to trade below it before a lasting turn higher.",
  },
  {
    id: "naked-poc",
    term: "Naked POC",
    aliases: ["Virgin POC", "naked point of control", "Naked VPOC", "Virgin VPOC"],
    category: tpo,
    short: "A prior session's point of control that price has not traded back to since.",
    long: "A naked point of control is a POC from an earlier session that no later session has touched. Because it was the fairest price of its day, price is often drawn back to it. It stays naked until a session trades through it; after that it is no longer a target.",
  },
  {
    id: "halfback",
    term: "Halfback",
    category: tpo,
    short: "The midpoint of the session's range, the price halfway between high and low.",
    long: "The halfback is the middle of the day's range so far. It moves as the range grows. Trading above it leans the session toward the buyers and below it toward the sellers, and in a rotational day price tends to cross it repeatedly.",
  },
  {
    id: "vwap",
    term: "VWAP",
    aliases: ["Volume-Weighted Average Price"],
    category: tpo,
    short: "The average price of the session weighted by the volume traded at each price.",
    long: "The volume-weighted average price sums price times volume over the session and divides by the total volume. It is the average price paid by everyone who traded today. Large participants measure their fills against it, so price holding above or below VWAP shows which side is doing better.",
  },
  {
    id: "hvn",
    term: "High Volume Node",
    aliases: ["HVN"],
    category: tpo,
    short: "A cluster of prices with heavy volume, where the market accepted value and traded a lot.",
    long: "A high volume node is a bulge in the volume profile: a group of prices where trade was heavy. It marks an area of acceptance. Price entering an HVN tends to slow down and rotate, because many participants agree on value there.",
  },
  {
    id: "lvn",
    term: "Low Volume Node",
    aliases: ["LVN"],
    category: tpo,
    short: "A thin spot in the volume profile, prices the market moved through quickly.",
    long: "A low volume node is a dip in the volume profile between busier areas. The market rejected those prices and passed through them fast. On a return, price tends either to bounce off an LVN or to move through it quickly toward the next high volume node.",
  },
  {
    id: "composite",
    term: "Composite profile",
    aliases: ["composite"],
    category: tpo,
    short: "Several sessions merged into one profile to show value over a longer span.",
    long: "A composite profile adds the letters or volume of several sessions together into a single distribution. It shows where value formed over days or weeks, with its own point of control and value area. Composites reveal the larger balance areas and the levels that longer-term traders watch.",
  },
  {
    id: "excess",
    term: "Excess",
    category: tpo,
    short: "A sharp rejection at an extreme, seen as a tail, that ends an auction in that direction.",
    long: "Excess is the sign that an auction went too far and was rejected: price reached a level, found the other side eager, and left quickly, leaving a tail of single prints. Excess at a high or low marks a finished auction there, while its absence leaves a poor extreme that the market tends to revisit.",
  },
  {
    id: "auction",
    term: "Auction",
    aliases: ["two-way auction", "auction process"],
    category: auc,
    short: "The market's way of finding value: price moves up and down to draw out buyers and sellers.",
    long: "The market is a continuous two-way auction. Price rises to find sellers and falls to find buyers, advertising opportunity in each direction. When trade responds, the area is accepted as value; when it dries up, price turns. The profile records this process so that the auction can be read.",
  },
  {
    id: "balance",
    term: "Balance",
    aliases: ["balanced", "balance day"],
    category: auc,
    short: "A state where buyers and sellers agree on value and price rotates inside a range.",
    long: "In balance the market has found a fair area and rotates back and forth inside it, with value areas overlapping from session to session. A balance day builds a wide, rounded profile. Balance lasts until new information drives price out; a break from balance often starts a directional move.",
  },
  {
    id: "imbalance",
    term: "Imbalance",
    category: auc,
    short: "A state where one side is in control and price moves directionally to find new value.",
    long: "Imbalance is the opposite of balance: one side of the market is more aggressive, and price trends to find the level where the other side will trade. Profiles in imbalance are elongated, value migrates, and pullbacks are short. It ends when the market finds a new area of balance.",
  },
  {
    id: "acceptance",
    term: "Acceptance",
    aliases: ["accepted", "accept"],
    category: auc,
    short: "Price spending time at a level, a sign that the market agrees it is fair.",
    long: "Acceptance is time and trade building at a price. When the market moves to a new area and stays there, with letters and volume accumulating, participants have accepted it as value. Acceptance beyond a reference argues that the move is genuine and that the old area is no longer fair.",
  },
  {
    id: "rejection",
    term: "Rejection",
    aliases: ["rejected", "reject"],
    category: auc,
    short: "Price leaving a level quickly, a sign that the market sees it as unfair.",
    long: "Rejection is the market refusing a price: it gets there, finds the other side waiting, and leaves without building time. Tails and single prints are the marks of rejection. A rejected probe beyond a reference argues that the old area is still where value lies.",
  },
  {
    id: "otf",
    term: "Other-timeframe participant",
    aliases: ["other-timeframe", "OTF", "other timeframe"],
    category: auc,
    short: "A trader with a longer horizon than the day, whose business moves value.",
    long: "Other-timeframe participants are institutions and position traders who act on a horizon longer than the session. They trade less often but in size, and their activity is what extends the range and shifts value. Reading the profile is largely reading when the OTF is present and in which direction.",
  },
  {
    id: "initiative",
    term: "Initiative activity",
    aliases: ["initiative", "initiative buying", "initiative selling"],
    category: auc,
    short: "Buying above value or selling below it: a participant pushing price to new levels.",
    long: "Initiative activity is trade that goes against the established value: buying above the value area or selling below it. It shows conviction, because the trader is paying up or selling down rather than waiting. Sustained initiative activity drives range extension and value migration.",
  },
  {
    id: "responsive",
    term: "Responsive activity",
    aliases: ["responsive", "responsive buying", "responsive selling"],
    category: auc,
    short: "Buying below value or selling above it: a participant answering a move away from value.",
    long: "Responsive activity is trade that fades a move away from value: buying when price is below the value area or selling when it is above. It keeps the market in balance by pushing price back toward the fair area. Dominant responsive activity is the mark of a rotational, balanced session.",
  },
  {
    id: "value-migration",
    term: "Value migration",
    aliases: ["value migration", "higher value", "lower value"],
    category: auc,
    short: "The value area shifting from one session to the next, showing the market's direction.",
    long: "Value migration compares today's value area with the prior sessions'. Higher value, with the area above yesterday's, shows buyers in control; lower value shows sellers. Overlapping value means balance. The direction of migration often says more about the trend than the day's close.",
  },
  {
    id: "fair-value",
    term: "Fair value",
    category: auc,
    short: "The price area where both buyers and sellers are willing to trade.",
    long: "Fair value is where the auction has settled for now: the area where trade happens easily on both sides. The point of control and the value area are its measures. Prices away from fair value are opportunities, either to be rejected back toward value or accepted as the start of a new one.",
  },
  {
    id: "day-type",
    term: "Day type",
    aliases: ["day types"],
    category: auc,
    short:
      "A classification of the session’s structure: Balance, Neutral (held the IB), Range-Extension, Normal-variation, P/b-shape, or Double-distribution.",
    long: "The day type names the session's shape. The product reads: Balance Day, rotation inside a range; Neutral day, held the initial balance; Range-Extension up or down, a push beyond the IB; Normal-variation, a modest extension on one side; P-shape and b-shape, a fat end from short covering or liquidation; Double- or multi-distribution, separate areas joined by thin prints. The type sets expectations for the rest of the session.",
  },
  {
    id: "trend-day",
    term: "Trend day",
    aliases: ["trend / range-extension"],
    category: auc,
    short: "A session that moves steadily in one direction, extending the range period after period.",
    long: "A trend day opens near one end and closes near the other, each period extending the range in the same direction. The profile is long and thin with few rotations. Other-timeframe participants are in firm control; fading the move is dangerous until the structure shows a clear change.",
  },
  {
    id: "double-distribution",
    term: "Double-distribution day",
    aliases: ["double distribution", "single-print spine"],
    category: auc,
    short: "A session with two separate value areas joined by a spine of single prints.",
    long: "A double-distribution day starts in one area of balance, then breaks away on new activity and builds a second area. The single-print spine between them marks where the market moved fast. That spine is often support or resistance later, and the two areas show the old and the new fair value.",
  },
  {
    id: "p-shape",
    term: "P-shape",
    aliases: ["P-shape day", "P shape", "short covering", "short-covering"],
    category: auc,
    short: "A profile fat at the top and thin below, often left by short covering.",
    long: "A P-shaped profile has a thin stem at the bottom and a wide bulge near the high. It is usually left by short covering: sellers buying back their positions push price up, then trade settles at the top. Without new buyers the move often lacks follow-through once covering ends.",
  },
  {
    id: "b-shape",
    term: "b-shape",
    aliases: ["b-shape day", "b shape", "liquidation", "long liquidation"],
    category: auc,
    short: "A profile fat at the bottom and thin above, often left by long liquidation.",
    long: "A b-shaped profile has a thin stem at the top and a wide bulge near the low. It is usually left by long liquidation: holders selling out push price down, then trade settles at the bottom. Like the P-shape, it reflects positions being closed more than new conviction.",
  },
  {
    id: "neutral-day",
    term: "Neutral day",
    category: auc,
    short: "A two-sided day that held the Initial Balance, never committing to a direction.",
    long: "In this product a neutral day is one that held the initial balance: price stayed inside it, or poked out by no more than about a quarter of its width and came back. This is narrower than the classic textbook neutral day, which extends the range on both sides of the initial balance.",
  },
  {
    id: "open-drive",
    term: "Open-Drive",
    category: auc,
    short: "An open that moves hard in one direction from the first minutes and never looks back.",
    long: "An Open-Drive starts with an aggressive move away from the open that never trades back to it. It is the strongest sign of other-timeframe conviction at the start of the day. The open becomes a key reference, and the session often trends in the direction of the drive.",
  },
  {
    id: "open-test-drive",
    term: "Open-Test-Drive",
    category: auc,
    short: "An open that first tests a level in one direction, then drives the other way.",
    long: "An Open-Test-Drive probes one way early, often to check a known reference, finds no business there, and then drives hard in the opposite direction. The test shows that the level was rejected, and the drive that follows carries conviction close to an Open-Drive.",
  },
  {
    id: "open-rejection-reverse",
    term: "Open-Rejection-Reverse",
    category: auc,
    short: "An open that moves one way, meets strong opposing activity and reverses through the open.",
    long: "An Open-Rejection-Reverse starts in one direction, meets the other side, and reverses back through the opening price. It shows less conviction than a drive, since the first move was rejected. The day often becomes rotational, with the open and the rejected extreme as references.",
  },
  {
    id: "open-auction",
    term: "Open-Auction",
    category: auc,
    short: "An open that rotates around the opening price without a clear direction.",
    long: "An Open-Auction trades back and forth around the open, inside or near the prior range, with no side in control. It is the least directional open type. The session often stays balanced until a break of the initial balance shows which side has taken over.",
  },
  {
    id: "weak-reference",
    term: "Weak reference",
    aliases: ["weak high", "weak low", "weak references"],
    category: house,
    short: "A reversal that stalls within one letter of a key prior level, weak until price clears it by two letters.",
    long: "A weak high or low (Dorvick’s method, regular hours only) is a turn within one letter of a key reference: a prior 30-minute period's high or low of this session, today's open, the prior day's open, high, low or close, the prior overnight high or low, an unrepaired weak or poor reference, or a first-time gap fill. A letter is one price row, so the distance scales with the tick size. It stays in play until price passes through it by two letters (good excess), which repairs it for good.",
  },
  {
    id: "poor-reference",
    term: "Poor reference",
    aliases: ["poor reference", "poor references"],
    category: house,
    short: "A weak reference that sits at the current session’s own high or low.",
    long: "A poor high or low (Dorvick’s method) is a weak reference located at the session's own extreme. It is created and repaired exactly like a weak reference and is dropped once price passes through it by two letters. It differs from the classic textbook poor high or low, which is a flat extreme without a tail.",
  },
  {
    id: "change-level",
    term: "Change in the market level",
    aliases: ["change level", "change in the market"],
    category: house,
    short:
      "The prior day's high or low, or the overnight high or low: where the market changes, never plain support or resistance.",
    long: "The prior day's high and low and the overnight high and low are change-in-the-market levels (Dorvick’s method), not support or resistance. Expect a poke through rather than a clean touch. Holding beyond argues that the market has changed, failing back inside that it has not: the hold or the fail is the read, not the first touch.",
  },
  {
    id: "looks",
    term: "Look above / look below",
    aliases: [
      "look above",
      "look below",
      "look above and fail",
      "look above and go",
      "look below and fail",
      "look below and go",
    ],
    category: house,
    short: "A probe past a reference. It either fails back inside or goes and accepts; the retest decides which.",
    long: "A look above (below) is a probe past a reference (Dorvick’s method). Coming back inside makes it a look above (below) and fail; holding beyond and carrying on makes it a look above (below) and go. The retest decides which. After a genuine go, expect rotation toward the opposite end of the next area.",
  },
  {
    id: "dynamic-static-reference",
    term: "Dynamic and static references",
    aliases: ["dynamic reference", "static reference"],
    category: house,
    short:
      "Static references (prior day and overnight highs and lows, open, close, completed IB) do not move and read more reliably; dynamic ones (POC, halfback, value area, tails) shift intraday.",
    long: "Static references (Dorvick’s method) are the prior day and overnight highs and lows, the open, the close and the completed initial balance: they do not move and read more reliably. Dynamic references, the POC, halfback, value area and tails, shift as the session trades. A read premised on a dynamic reference is only as good as that reference's current position.",
  },
  {
    id: "rth-gap",
    term: "RTH gap",
    aliases: ["gap fill", "gap up", "gap down"],
    category: house,
    short: "A gap measured on regular hours only: the open vs the prior RTH high (up) or low (down).",
    long: "Dorvick measures gaps on regular trading hours only. A gap up is the distance from the prior regular-hours high to the open when price opens above it; a gap down runs from the prior regular-hours low when it opens below. As price fills, the remaining gap is measured from the current extreme back to that prior level, the fill target. The open against the prior close (a true gap) is not used.",
  },
];

export const glossaryById: ReadonlyMap<string, GlossaryEntry> = new Map(glossary.map((e) => [e.id, e]));

export interface GlossaryTerm {
  text: string;
  id: string;
}

/** Every term and alias, longest first; Array.prototype.sort is stable, so
 *  texts of equal length keep glossary order. */
export const glossaryTerms: readonly GlossaryTerm[] = glossary
  .flatMap((e) => [e.term, ...(e.aliases ?? [])].map((text) => ({ text, id: e.id })))
  .sort((a, b) => b.text.length - a.text.length);

export const termIdByText: ReadonlyMap<string, string> = new Map(
  glossaryTerms.map((t) => [t.text.toLowerCase(), t.id]),
);

const escapeTerm = (text: string) => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

/** Alternatives longest first, so the longest term wins at any position; the
 *  lookarounds keep a term from matching inside a word ("VA" in "VAH", "IB" in
 *  "IB1"). Only ASCII letters and digits count as word characters. */
export const termPattern = new RegExp(
  `(?<![A-Za-z0-9])(?:${glossaryTerms.map((t) => escapeTerm(t.text)).join("|")})(?![A-Za-z0-9])`,
  "gi",
);

/** A piece of scanned text: a term with its entry's id, or plain text (id null). */
export interface TermPiece {
  text: string;
  id: string | null;
}

/** Splits text into plain stretches and glossary terms, in order. Adjacent
 *  plain stretches are never produced; the pieces join back to the text. */
export function splitTerms(text: string): TermPiece[] {
  const pieces: TermPiece[] = [];
  let plain = "";
  let last = 0;
  // A fresh copy: the shared pattern is global, and its lastIndex must not
  // leak between callers.
  for (const m of text.matchAll(new RegExp(termPattern))) {
    const at = m.index ?? 0;
    plain += text.slice(last, at);
    last = at + m[0].length;
    const id = termIdByText.get(m[0].toLowerCase()) ?? null;
    if (id === null) {
      plain += m[0];
      continue;
    }
    if (plain) pieces.push({ text: plain, id: null });
    plain = "";
    pieces.push({ text: m[0], id });
  }
  plain += text.slice(last);
  if (plain) pieces.push({ text: plain, id: null });
  return pieces;
}

/** The glossary entry a structure chip opens, from the chip's label. */
export function structureTermId(label: string): string | null {
  const l = label.toLowerCase();
  if (l.includes("buying tail")) return "buying-tail";
  if (l.includes("selling tail")) return "selling-tail";
  if (l.includes("poor high") || l.includes("poor low")) return "poor-reference";
  if (l.includes("single-print") || l.includes("single print")) return "single-prints";
  if (l.includes("naked")) return "naked-poc";
  if (l.includes("value")) return "value-area";
  return null;
}

/** The learn tab's filter: per category in fixed order, the entries whose term
 *  and long text contain the query; categories without a match are left out. */
export function searchGlossary(query: string): { category: GlossaryCategory; entries: GlossaryEntry[] }[] {
  const q = query.trim().toLowerCase();
  return glossaryCategories
    .map((category) => ({
      category,
      entries: glossary.filter((e) => e.category === category && `${e.term} ${e.long}`.toLowerCase().includes(q)),
    }))
    .filter((c) => c.entries.length > 0);
}
