#!/usr/bin/env python3
"""Writes the offline demo scenario served by replay_server (routes.json and the bodies).

One human asset told across every source: a peptide entered as a mechanism class
("GLP-1 receptor agonist", clinical stage) with a scripted local model, plus an animal variant
(spinosad). Real service bodies are copied unchanged from tests/fixtures/ (see the READMEs there);
bodies with "handwritten" in their name are written here. Rerun after editing:

    python3 demo/scenario/make_scenario.py
"""
import json
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures")

OPENFDA_META = {
    "disclaimer": "Do not rely on openFDA to make decisions regarding medical care. While we make every effort to "
                  "ensure that data is accurate, you should assume all results are unvalidated. We may limit or "
                  "otherwise restrict your access to the API in line with our Terms of Service.",
    "terms": "https://open.fda.gov/terms/",
    "license": "https://open.fda.gov/license/",
    "last_updated": "2026-03-24",
}

routes = []


def write(relative, content):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        if isinstance(content, str):
            out.write(content)
        else:
            json.dump(content, out, indent=2, ensure_ascii=False)
            out.write("\n")


def copy(source, relative):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(os.path.join(FIXTURES, source), path)


def route(path, body_file=None, method=None, query=None, query_contains=None, body_contains=None, status=200,
          body=None):
    entry = {}
    if method:
        entry["method"] = method
    entry["path"] = path
    if query:
        entry["query"] = query
    if query_contains:
        entry["query_contains"] = query_contains
    if body_contains:
        # Prompts travel inside a JSON request body: match the text as it is written there.
        entry["body_contains"] = json.dumps(body_contains, ensure_ascii=False)[1:-1]
    if status != 200:
        entry["status"] = status
    if body_file:
        entry["body_file"] = body_file
    if body is not None:
        entry["body"] = body
    routes.append(entry)


def openfda_total(total, product):
    """A FAERS search answer with limit=1: the total in meta.results.total and one report."""
    meta = dict(OPENFDA_META)
    meta["results"] = {"skip": 0, "limit": 1, "total": total}
    return {"meta": meta, "results": [{
        "safetyreportid": "9900%04d" % (total % 10000), "receivedate": "20250105", "serious": "2",
        "patient": {"reaction": [{"reactionmeddrapt": "Nausea"}],
                    "drug": [{"medicinalproduct": product.upper(),
                              "openfda": {"generic_name": [product.upper()]}}]}}]}


def ollama(relative, response):
    """A non-streamed /api/generate answer in the shape a real Ollama server writes."""
    text = response if isinstance(response, str) else json.dumps(response, indent=2, ensure_ascii=False)
    write(relative, {"model": "llama3.2:3b", "created_at": "2026-03-25T09:14:02.318551Z", "response": text,
                     "done": True, "done_reason": "stop", "total_duration": 4211873402, "load_duration": 21550917,
                     "eval_count": 188})


# ----------------------------------------------------------------------------------------------
# openFDA, human: the combined search terms hold semaglutide, so every data route keys on it.
copy("openfda/drugsfda_search_generic_semaglutide_limit2.json", "openfda/drugsfda_search_generic_semaglutide_limit2.json")
copy("openfda/drug_event_search_limit1_handwritten.json", "openfda/drug_event_search_limit1_handwritten.json")
copy("openfda/drug_event_count_serious_handwritten.json", "openfda/drug_event_count_serious_handwritten.json")
copy("openfda/drug_enforcement_search_handwritten.json", "openfda/drug_enforcement_search_handwritten.json")
copy("openfda/drug_label_boxed_warning_handwritten.json", "openfda/drug_label_boxed_warning_handwritten.json")
copy("openfda/error_404_no_matches_found.json", "openfda/error_404_no_matches_found.json")
write("openfda/drug_event_count_reactions_glp1_handwritten.json", {"meta": OPENFDA_META, "results": [
    {"term": "NAUSEA", "count": 9814}, {"term": "VOMITING", "count": 5402}, {"term": "DIARRHOEA", "count": 4377},
    {"term": "DRUG INEFFECTIVE", "count": 3120}, {"term": "CONSTIPATION", "count": 2968},
    {"term": "DECREASED APPETITE", "count": 2210}, {"term": "ABDOMINAL PAIN UPPER", "count": 1874},
    {"term": "WEIGHT DECREASED", "count": 1652}, {"term": "PANCREATITIS", "count": 1198},
    {"term": "INJECTION SITE REACTION", "count": 1044}, {"term": "FATIGUE", "count": 987}]})
PER_TERM = [("semaglutide", 19852), ("liraglutide", 8411), ("dulaglutide", 7268), ("tirzepatide", 6190)]
for name, total in PER_TERM:
    write("openfda/drug_event_search_limit1_%s_handwritten.json" % name, openfda_total(total, name))

route("/drug/drugsfda.json", "openfda/drugsfda_search_generic_semaglutide_limit2.json", query_contains="semaglutide")
route("/drug/event.json", "openfda/drug_event_count_reactions_glp1_handwritten.json",
      query={"count": "patient.reaction.reactionmeddrapt.exact"}, query_contains="semaglutide")
route("/drug/event.json", "openfda/drug_event_count_serious_handwritten.json", query={"count": "serious"},
      query_contains="semaglutide")
# The search over all terms joins one clause per term; a per-term search has a single clause.
route("/drug/event.json", "openfda/drug_event_search_limit1_handwritten.json", query={"limit": "1"},
      query_contains='"semaglutide") OR (')
for name, _ in PER_TERM:
    route("/drug/event.json", "openfda/drug_event_search_limit1_%s_handwritten.json" % name, query={"limit": "1"},
          query_contains='patient.drug.openfda.generic_name:"%s"' % name)
route("/drug/enforcement.json", "openfda/drug_enforcement_search_handwritten.json", query_contains="semaglutide")
route("/drug/label.json", "openfda/drug_label_boxed_warning_handwritten.json", query_contains="semaglutide")

# openFDA, animal: spinosad.
copy("openfda/animalandveterinary_event_search_spinosad_limit3.json",
     "openfda/animalandveterinary_event_search_spinosad_limit3.json")
copy("openfda/animalandveterinary_event_count_veddra_term_name_spinosad_limit3.json",
     "openfda/animalandveterinary_event_count_veddra_term_name_spinosad_limit3.json")
copy("openfda/animalandveterinary_event_count_species_handwritten.json",
     "openfda/animalandveterinary_event_count_species_handwritten.json")
copy("openfda/animalandveterinary_event_count_serious_ae_handwritten.json",
     "openfda/animalandveterinary_event_count_serious_ae_handwritten.json")
ANIMAL = "/animalandveterinary/event.json"
route(ANIMAL, "openfda/animalandveterinary_event_count_veddra_term_name_spinosad_limit3.json",
      query={"count": "reaction.veddra_term_name.exact"}, query_contains="spinosad")
route(ANIMAL, "openfda/animalandveterinary_event_count_serious_ae_handwritten.json",
      query={"count": "serious_ae"}, query_contains="spinosad")
route(ANIMAL, "openfda/animalandveterinary_event_count_species_handwritten.json",
      query={"count": "animal.species"}, query_contains="spinosad")
route(ANIMAL, "openfda/animalandveterinary_event_search_spinosad_limit3.json", query={"limit": "1"},
      query_contains="spinosad")

# ----------------------------------------------------------------------------------------------
# MyChem.info: one orphan designation among the class's products; any other query finds nothing.
copy("mychem/query_zero_hits_max_score_null.json", "mychem/query_zero_hits_max_score_null.json")
write("mychem/query_orphan_glp1_handwritten.json", {"took": 5, "total": 2, "max_score": 9.8, "hits": [
    {"_id": "DEMO0000000001-DEMO000001-N", "_score": 9.8, "fda_orphan_drug": {
        "_license": "http://bit.ly/2H50S5v", "designated_date": "2021-06-14", "designation_status": "Designated",
        "generic_name": "semaglutide", "sponsor": "Halcyon Biotherapeutics (demo)",
        "orphan_designation": {
            "original_text": "Treatment of hypothalamic obesity (illustrative record of the offline demo)",
            "parsed_text": "treatment of hypothalamic obesity (illustrative record of the offline demo)"}}},
    {"_id": "DEMO0000000002-DEMO000002-N", "_score": 4.1}]})
route("/v1/query", "mychem/query_orphan_glp1_handwritten.json", query_contains="semaglutide")
route("/v1/query", "mychem/query_zero_hits_max_score_null.json")

# ----------------------------------------------------------------------------------------------
# Medicaid open data: the metastore listing, then NADAC rows per search term.
copy("nadac/metastore_listing_yearly_and_first_time_handwritten.json",
     "nadac/metastore_listing_yearly_and_first_time_handwritten.json")
DATASTORE = "/api/1/datastore/query/fbb83258-11c7-47f5-8b18-5f8e79f7e704/0"  # the newest yearly NADAC dataset, index 0


def nadac_row(description, ndc, price, unit):
    return {"ndc_description": description, "ndc": ndc, "nadac_per_unit": price, "effective_date": "2026-03-18",
            "pricing_unit": unit, "pharmacy_type_indicator": "C/I", "otc": "N",
            "classification_for_rate_setting": "B", "as_of_date": "2026-03-25"}


write("nadac/datastore_rows_semaglutide_handwritten.json", {"results": [
    nadac_row("OZEMPIC 0.25-0.5 MG/DOSE PEN", "00169413012", "318.62410", "ML"),
    nadac_row("OZEMPIC 1 MG/DOSE PEN", "00169413212", "318.60872", "ML"),
    nadac_row("RYBELSUS 7 MG TABLET", "00169430730", "32.81604", "EA")], "count": 3})
write("nadac/datastore_rows_liraglutide_handwritten.json", {"results": [
    nadac_row("VICTOZA 2-PAK 18 MG/3 ML PEN", "00169406012", "112.55307", "ML"),
    nadac_row("SAXENDA 18 MG/3 ML PEN", "00169280015", "142.86119", "ML")], "count": 2})
write("nadac/datastore_no_rows_handwritten.json", {"results": [], "count": 0})
# Each comparable product is priced by its own name: the rows naming it and no other product.
write("nadac/datastore_rows_rybelsus_handwritten.json", {"results": [
    nadac_row("RYBELSUS 7 MG TABLET", "00169430730", "32.81604", "EA"),
    nadac_row("RYBELSUS 14 MG TABLET", "00169431430", "32.80977", "EA")], "count": 2})
write("nadac/datastore_rows_wegovy_handwritten.json", {"results": [
    nadac_row("WEGOVY 2.4 MG/0.75 ML PEN", "00169452514", "1805.37333", "ML"),
    nadac_row("WEGOVY 1.7 MG/0.75 ML PEN", "00169450514", "1805.41067", "ML")], "count": 2})
route("/api/1/metastore/schemas/dataset/items", "nadac/metastore_listing_yearly_and_first_time_handwritten.json")
route(DATASTORE, "nadac/datastore_rows_semaglutide_handwritten.json", query={"conditions[0][value]": "%semaglutide%"})
route(DATASTORE, "nadac/datastore_rows_liraglutide_handwritten.json", query={"conditions[0][value]": "%liraglutide%"})
route(DATASTORE, "nadac/datastore_rows_rybelsus_handwritten.json", query={"conditions[0][value]": "%RYBELSUS%"})
route(DATASTORE, "nadac/datastore_rows_wegovy_handwritten.json", query={"conditions[0][value]": "%WEGOVY%"})
route(DATASTORE, "nadac/datastore_no_rows_handwritten.json")

# ----------------------------------------------------------------------------------------------
# ClinicalTrials.gov and MeSH.
copy("mesh/lookup_term_glucagon_like_peptide_handwritten.json", "mesh/lookup_term_glucagon_like_peptide_handwritten.json")
copy("ctgov/studies_search_zero_results_totalcount0.json", "ctgov/studies_search_zero_results_totalcount0.json")


def study(nct, brief, official, status, start, sponsor, summary, conditions, phases, enrollment, interventions,
          officials):
    return {"protocolSection": {
        "identificationModule": {"nctId": nct, "briefTitle": brief, "officialTitle": official},
        "statusModule": {"overallStatus": status, "startDateStruct": {"date": start}},
        "sponsorCollaboratorsModule": {"leadSponsor": {"name": sponsor, "class": "INDUSTRY"}},
        "descriptionModule": {"briefSummary": summary},
        "conditionsModule": {"conditions": conditions},
        "designModule": {"studyType": "INTERVENTIONAL", "phases": phases,
                         "enrollmentInfo": {"count": enrollment, "type": "ESTIMATED"}},
        "armsInterventionsModule": {"interventions": [{"type": t, "name": n} for t, n in interventions]},
        "contactsLocationsModule": {"overallOfficials": [{"name": o, "role": "PRINCIPAL_INVESTIGATOR"}
                                                         for o in officials]}}}


def brief_study(nct, title):
    return {"protocolSection": {"identificationModule": {"nctId": nct, "briefTitle": title}}}


TRIALS = [
    study("NCT09900101", "Once-Weekly HBT-217 in Adults With Obesity",
          "A Phase 1, Randomized, Placebo-Controlled, Multiple-Ascending-Dose Study of Once-Weekly Subcutaneous "
          "HBT-217 in Adults With Obesity",
          "RECRUITING", "2025-09", "Halcyon Biotherapeutics (demo)",
          "This study tests the safety, tolerability and pharmacokinetics of HBT-217, a long-acting GLP-1 receptor "
          "agonist peptide, given once weekly by subcutaneous injection for 12 weeks to adults with obesity. Body "
          "weight and fasting glucose are exploratory endpoints.",
          ["Obesity"], ["PHASE1"], 64, [("DRUG", "HBT-217"), ("DRUG", "Placebo")], ["Dana Whitfield, MD"]),
    study("NCT09900102", "Oral GLP-1 Receptor Agonist Versus Injectable Comparator in Type 2 Diabetes",
          "A Phase 2, Randomized, Open-Label Trial Comparing an Oral GLP-1 Receptor Agonist Tablet With Once-Weekly "
          "Injectable Semaglutide on Glycemic Control in Adults With Type 2 Diabetes",
          "ACTIVE_NOT_RECRUITING", "2024-03", "Northfield University Medical Center (demo)",
          "Adults with type 2 diabetes inadequately controlled on metformin are randomized to an oral GLP-1 receptor "
          "agonist or once-weekly injectable semaglutide for 26 weeks. The primary endpoint is change in HbA1c; "
          "gastrointestinal tolerability is a key secondary endpoint.",
          ["Type 2 Diabetes"], ["PHASE2"], 240,
          [("DRUG", "Oral GLP-1 receptor agonist"), ("DRUG", "Semaglutide")], ["Priya Raman, MD, PhD"]),
    study("NCT09900103", "GLP-1 Receptor Agonist Dose Titration and Gastrointestinal Tolerability",
          "A Phase 4 Pragmatic Study of Slower Dose Titration of GLP-1 Receptor Agonists to Reduce Nausea and "
          "Treatment Discontinuation in Adults With Obesity",
          "COMPLETED", "2022-01", "Westlake Health Research Institute (demo)",
          "A pragmatic study of whether a slower dose-escalation schedule of marketed GLP-1 receptor agonists "
          "reduces nausea, vomiting and early discontinuation in adults starting treatment for obesity.",
          ["Obesity", "Nausea"], ["PHASE4"], 412, [("OTHER", "Slow titration schedule")], []),
]
write("ctgov/studies_search_term_glp1_receptor_agonist_handwritten.json", {"totalCount": 3, "studies": TRIALS})
SPONSOR_NEIGHBOURS = {
    "Halcyon Biotherapeutics (demo)": [("NCT09900101", ""), ("NCT09900111", "HBT-217 Food-Effect Study in Healthy "
                                       "Volunteers"), ("NCT09900112", "HBT-305 First-in-Human Study in NASH")],
    "Northfield University Medical Center (demo)": [("NCT09900121", "Continuous Glucose Monitoring in Early Type 2 "
                                                    "Diabetes"), ("NCT09900102", "")],
    "Westlake Health Research Institute (demo)": [("NCT09900131", "Lifestyle Coaching Alongside Anti-Obesity "
                                                  "Medication")],
}
for index, (sponsor, items) in enumerate(SPONSOR_NEIGHBOURS.items(), 1):
    name = "ctgov/studies_search_spons_%d_handwritten.json" % index
    write(name, {"totalCount": len(items), "studies": [brief_study(n, t or "(listed above)") for n, t in items]})
    route("/api/v2/studies", name, query={"query.spons": sponsor})
CONDITION_NEIGHBOURS = {
    "Obesity": [("NCT09900101", ""), ("NCT09900141", "Time-Restricted Eating in Adults With Obesity"),
                ("NCT09900142", "Bariatric Surgery Versus Medical Therapy Registry")],
    "Type 2 Diabetes": [("NCT09900151", "SGLT2 Inhibitor Add-On in Type 2 Diabetes"),
                        ("NCT09900102", "")],
}
for index, (condition, items) in enumerate(CONDITION_NEIGHBOURS.items(), 1):
    name = "ctgov/studies_search_cond_%d_handwritten.json" % index
    write(name, {"totalCount": len(items), "studies": [brief_study(n, t or "(listed above)") for n, t in items]})
    route("/api/v2/studies", name, query={"query.cond": condition})
route("/api/v2/studies", "ctgov/studies_search_term_glp1_receptor_agonist_handwritten.json",
      query={"query.term": '"GLP-1 receptor agonist"'})
route("/api/v2/studies", "ctgov/studies_search_zero_results_totalcount0.json")
route("/mesh/lookup/term", "mesh/lookup_term_glucagon_like_peptide_handwritten.json")

# ----------------------------------------------------------------------------------------------
# News: our own small feeds in Google News's shape (its terms restrict reuse of real feeds), one per
# asset's query, so each demo lists headlines about its own asset; any other query gets an empty feed.
GLP1_ITEMS = [
    ("Once-weekly GLP-1 peptides: what the next wave of obesity drugs needs to prove", "Demo Pharma Wire",
     "Mon, 23 Mar 2026 14:05:00 GMT"),
    ("Payers weigh coverage rules for anti-obesity GLP-1 receptor agonists", "Demo Health Policy Daily",
     "Fri, 20 Mar 2026 09:30:00 GMT"),
    ("Gastrointestinal side effects remain top reason patients stop GLP-1 therapy, survey finds",
     "Demo Clinical Times", "Wed, 18 Mar 2026 17:45:00 GMT"),
    ("Start-up raises seed round for long-acting incretin peptide", "Demo Biotech Ledger",
     "Tue, 10 Mar 2026 11:00:00 GMT"),
    ("Regulators update guidance on compounded GLP-1 products", "Demo Regulatory Review",
     "Thu, 26 Feb 2026 08:15:00 GMT"),
]
SPINOSAD_ITEMS = [
    ("Veterinarians compare monthly chewable flea treatments as spring season starts", "Demo Veterinary Wire",
     "Tue, 24 Mar 2026 10:20:00 GMT"),
    ("Spinosad-based products: what pet owners should know about vomiting after dosing", "Demo Companion Animal News",
     "Thu, 19 Mar 2026 15:00:00 GMT"),
    ("Animal-health maker expands plant for fermentation-derived parasiticides", "Demo Animal Health Ledger",
     "Mon, 09 Mar 2026 08:45:00 GMT"),
]


def news_feed(name, title, items, query_contains=None):
    feed = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
            '<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"><channel><generator>NFE/5.0</generator>'
            '<title>%s - Google News</title><link>https://news.google.com/search</link>'
            '<language>en-US</language><webMaster>news-webmaster@google.com</webMaster>'
            '<copyright>Offline demo feed written for Torvane; outlets and stories are invented.</copyright>'
            '<lastBuildDate>Wed, 25 Mar 2026 07:00:00 GMT</lastBuildDate><description>Google News</description>'
            % title]
    for number, (headline, outlet, date) in enumerate(items, 1):
        link = "https://news.example.org/demo/%s-%d" % (name, number)
        feed.append('<item><title>%s - %s</title><link>%s</link><guid isPermaLink="false">demo-%s-%d</guid>'
                    '<pubDate>%s</pubDate><description>%s</description><source url="https://news.example.org">%s'
                    '</source></item>' % (headline, outlet, link, name, number, date, headline, outlet))
    feed.append("</channel></rss>")
    body_file = "news/rss_search_%s_handwritten.xml" % name
    write(body_file, "\n".join(feed) + "\n")
    route("/rss/search", body_file, query_contains=query_contains)


news_feed("glp1", '"GLP-1 receptor agonist obesity"', GLP1_ITEMS, query_contains="GLP-1")
news_feed("spinosad", "spinosad", SPINOSAD_ITEMS, query_contains="spinosad")
news_feed("no_results", "no results", [])

# ----------------------------------------------------------------------------------------------
# The scripted local model. Each answer is chosen by a distinctive piece of its prompt.
copy("ollama/api_tags_37_models.json", "ollama/api_tags_37_models.json")
route("/api/tags", "ollama/api_tags_37_models.json", method="GET")
# What a current release says of itself and of the model: its version (structured outputs since
# 0.5) and the trained context length in model_info, in the documented shapes.
write("ollama/api_version_handwritten.json", {"version": "0.12.6"})
route("/api/version", "ollama/api_version_handwritten.json", method="GET")
write("ollama/api_show_llama_handwritten.json", {
    "parameters": "stop \"<|eot_id|>\"",
    "details": {"parent_model": "", "format": "gguf", "family": "llama", "families": ["llama"],
                "parameter_size": "3.2B", "quantization_level": "Q4_K_M"},
    "model_info": {"general.architecture": "llama", "general.parameter_count": 3212749888,
                   "llama.context_length": 131072, "llama.embedding_length": 3072},
    "capabilities": ["completion", "tools"]})
route("/api/show", "ollama/api_show_llama_handwritten.json", method="POST")
G = "/api/generate"
# At its end a run asks the server to keep the model loaded only briefly: a request without a
# prompt, answered as a load.
write("ollama/generate_keep_alive_handwritten.json", {
    "model": "llama3.2:3b", "created_at": "2026-03-25T09:14:02.318551Z", "response": "", "done": True,
    "done_reason": "load"})
route(G, "ollama/generate_keep_alive_handwritten.json")
routes[-1]["body_contains"] = '"keep_alive":"1m"'  # a member of the request, not a prompt's text

ollama("ollama/generate_intake_parse_handwritten.json", {
    "molecule": "GLP-1 receptor agonist",
    "entity_type_guess": "peptide", "entity_type_confidence": "high",
    "stage_guess": "clinical", "stage_confidence": "medium",
    "species_guess": "human", "species_confidence": "medium",
    "moa_guess": "Agonism of the GLP-1 receptor to slow gastric emptying, reduce appetite and improve glycemic "
                 "control", "moa_confidence": "high",
    "context_summary": "Once-weekly injectable peptide for chronic weight management in adults with obesity and "
                       "type 2 diabetes; the lead analog is in a Phase 1 study."})
route(G, "ollama/generate_intake_parse_handwritten.json", body_contains="You are helping structure a free-text")

ollama("ollama/generate_attachment_summary_handwritten.json",
       "The attached briefing describes a long-acting GLP-1 receptor agonist peptide intended for once-weekly "
       "subcutaneous dosing. The intended indications are chronic weight management in adults with obesity and "
       "glycemic control in type 2 diabetes. The mechanism described is GLP-1 receptor agonism with slowed gastric "
       "emptying and reduced appetite; a fatty-acid side chain extends the half-life. The lead analog completed "
       "IND-enabling toxicology and is now in a Phase 1 multiple-ascending-dose study.")
route(G, "ollama/generate_attachment_summary_handwritten.json", body_contains="You are helping prepare research context")

ollama("ollama/generate_context_phrases_handwritten.json", "GLP-1 analog\nincretin mimetic\nweekly obesity injection")
route(G, "ollama/generate_context_phrases_handwritten.json", body_contains="You help turn a research request")

ollama("ollama/generate_class_expansion_glp1_handwritten.json", {
    "context_named_indications": ["obesity", "type 2 diabetes"],
    "context_named_mechanism": "GLP-1 receptor agonism for appetite and glycemic control",
    "is_specific_product": False,
    "candidate_products": ["semaglutide", "liraglutide", "dulaglutide", "tirzepatide", "pramlintide"],
    "candidate_justifications": [
        "Once-weekly GLP-1 receptor agonist approved for type 2 diabetes and chronic weight management.",
        "Once-daily GLP-1 receptor agonist approved for type 2 diabetes and obesity.",
        "Once-weekly GLP-1 receptor agonist (Fc fusion) approved for type 2 diabetes.",
        "Dual GIP/GLP-1 receptor agonist approved for type 2 diabetes and obesity.",
        "Injectable peptide used alongside insulin for glycemic control."],
    "class_description": "GLP-1 receptor agonists",
    "candidates_prioritized_for_indication": True,
    "molecule_is_named_specific_entity": False,
    "entity_type_check": {"likely_correct": True, "suggested_entity_type": None, "explanation": ""}})
route(G, "ollama/generate_class_expansion_glp1_handwritten.json",
      body_contains='entered this in the "target/molecule" field: "GLP-1 receptor agonist"')

ollama("ollama/generate_verification_glp1_handwritten.json", {"results": [
    {"name": "semaglutide", "verdict": "pass", "reason": "Acts directly on the GLP-1 receptor; approved for both "
                                                        "named indications."},
    {"name": "liraglutide", "verdict": "pass", "reason": "GLP-1 receptor agonist approved for obesity and type 2 "
                                                        "diabetes."},
    {"name": "dulaglutide", "verdict": "pass", "reason": "GLP-1 receptor agonist approved for type 2 diabetes."},
    {"name": "tirzepatide", "verdict": "pass", "reason": "Agonist at the GLP-1 receptor (and GIP receptor) for "
                                                        "both named indications."},
    {"name": "pramlintide", "verdict": "remove", "reason": "An amylin analog acting on amylin receptors, not the "
                                                          "GLP-1 receptor"}]})
route(G, "ollama/generate_verification_glp1_handwritten.json", body_contains="You are a strict fact-checking reviewer")

SNAPSHOTS = [
    (TRIALS[0], {"asset": "HBT-217", "moa": "Long-acting GLP-1 receptor agonism",
                 "stage": "Phase 1",
                 "therapeutic_potential": "A once-weekly peptide could offer adults with obesity a convenient "
                                          "weight-management option. Early safety and pharmacokinetic data will "
                                          "decide whether it progresses."}),
    (TRIALS[1], {"asset": "Oral GLP-1 receptor agonist tablet", "moa": "GLP-1 receptor agonism",
                 "stage": "Phase 2",
                 "therapeutic_potential": "An oral option could widen access for adults with type 2 diabetes who "
                                          "prefer to avoid injections, if glycemic control matches the injectable "
                                          "comparator."}),
    (TRIALS[2], {"asset": "Slower GLP-1 receptor agonist titration", "moa": "GLP-1 receptor agonism (marketed "
                 "products)", "stage": "Phase 4",
                 "therapeutic_potential": "Better tolerability during dose escalation may keep more patients on "
                                          "treatment long enough to benefit."}),
]
for index, (trial, snapshot) in enumerate(SNAPSHOTS, 1):
    name = "ollama/generate_trial_snapshot_%d_handwritten.json" % index
    ollama(name, snapshot)
    title = trial["protocolSection"]["identificationModule"]["officialTitle"]
    route(G, name, body_contains="Title: " + title)

ollama("ollama/generate_synthesis_human_handwritten.json", {
    "overview": "The input describes a mechanism class (GLP-1 receptor agonists) rather than one product, and the "
                "search found two Drugs@FDA applications for semaglutide from one sponsor, 41,237 FAERS reports "
                "across the searched products (30,012 of them serious), and a current label carrying a boxed "
                "warning for thyroid C-cell tumors.",
    "competitive_positioning": "The computed competition verdict is Watch: two comparable approval records from one "
                               "sponsor were found among the four products searched, so this search shows some "
                               "competition rather than a full count of the class. A new peptide typically still "
                               "needs a clear differentiator, such as tolerability, dosing interval or an oral form.",
    "manufacturing_and_regulatory_considerations": "Both matched approvals went by the NDA route, which suggests "
                                                   "precedent for a peptide of 40 amino acids or fewer, regulated as "
                                                   "a drug however it is made; the asset's amino-acid count is not "
                                                   "given, and a longer chain would be a biologic. The class boxed "
                                                   "warning suggests nonclinical thyroid studies would typically be "
                                                   "expected.",
    "clinical_trial_considerations": "Obesity and type 2 diabetes trials are large and recruit readily, but "
                                     "active-comparator designs against marketed agents are increasingly common. "
                                     "Gastrointestinal tolerability is a frequent reason for discontinuation and "
                                     "may shape titration schedules.",
    "bottom_line": "This is a validated class with NDA precedent, some competition and a challenging safety signal "
                   "to design around. This synthesis is for orientation only and is not a regulatory or legal "
                   "determination."})
route(G, "ollama/generate_synthesis_human_handwritten.json", body_contains="Species: Human")

INSIGHTS = {
    "openfda": ("FDA Approvals, Safety Signals & Labeling",
                "Comparators in this class carry a boxed warning for thyroid C-cell tumors and report mostly "
                "gastrointestinal adverse events, which a new GLP-1 peptide may typically be expected to address in "
                "its own nonclinical and clinical program. A structure with a different half-life or titration "
                "could potentially ease tolerability, but that is not established here."),
    "orphan": ("FDA Orphan Drug Designation & Approvals",
               "One orphan designation was found in the class for a rare obesity indication, which suggests a "
               "narrower orphan path may exist for a GLP-1 peptide aimed at a rare subpopulation. The broad obesity "
               "and diabetes indications themselves would not typically qualify."),
    "cms": ("CMS Drug Reimbursement Benchmark (NADAC)",
            "Marketed comparators are priced at a high per-unit acquisition cost, which may set payer expectations "
            "for any new entrant in the class. Coverage for weight-management use in particular could remain a "
            "market-access risk."),
    "trials": ("Related Clinical Trials",
               "The registry shows activity from early-phase studies of new long-acting analogs to pragmatic "
               "tolerability work on marketed agents. A new asset could typically learn from titration designs "
               "already being tested to reduce early discontinuation."),
}
for key, (label, text) in INSIGHTS.items():
    name = "ollama/generate_insight_%s_handwritten.json" % key
    ollama(name, text)
    route(G, name, body_contains="SECTION: " + label)

# The animal variant: spinosad entered as a small molecule; the model suggests a natural product.
ollama("ollama/generate_class_expansion_spinosad_handwritten.json", {
    "context_named_indications": [], "context_named_mechanism": None,
    "is_specific_product": True, "candidate_products": [], "candidate_justifications": [],
    "class_description": "N/A", "candidates_prioritized_for_indication": False,
    "molecule_is_named_specific_entity": True,
    "entity_type_check": {"likely_correct": False, "suggested_entity_type": "natural_product",
                          "explanation": "Spinosad is a mixture of spinosyns A and D made by fermentation of "
                                         "Saccharopolyspora spinosa."}})
route(G, "ollama/generate_class_expansion_spinosad_handwritten.json",
      body_contains='entered this in the "target/molecule" field: "spinosad"')
ollama("ollama/generate_synthesis_animal_handwritten.json", {
    "overview": "Spinosad is an established veterinary active ingredient with a large FDA-CVM adverse event history, "
                "dominated by reports in dogs and cats.",
    "competitive_positioning": "The ingredient is already marketed for companion animals, so a new product would "
                               "typically compete on formulation, species or dosing convenience.",
    "manufacturing_and_regulatory_considerations": "As a fermentation-derived product, manufacturing consistency "
                                                   "and impurity profiles are commonly scrutinised by FDA-CVM.",
    "clinical_trial_considerations": "Emesis and vomiting lead the reported reactions, which suggests target-animal "
                                     "safety studies would typically watch gastrointestinal signs closely.",
    "bottom_line": "A known ingredient whose 39,317 serious adverse event reports make safety the first thing to "
                   "address. This synthesis is for orientation only and is not a regulatory or legal "
                   "determination."})
route(G, "ollama/generate_synthesis_animal_handwritten.json", body_contains="Species: Animal / Veterinary")
ollama("ollama/generate_insight_animal_vet_handwritten.json",
       "Reported reactions for spinosad products are mostly gastrointestinal, which a new spinosad formulation may "
       "typically be expected to characterise in its own target-animal safety work. A different dose or vehicle "
       "could change that profile, but that is not established here.")
route(G, "ollama/generate_insight_animal_vet_handwritten.json",
      body_contains="SECTION: FDA-CVM Animal & Veterinary Adverse Events")

# The development plan (--generate-plan). Only a human asset's findings name comparable products,
# so that line tells the two plans apart.
ollama("ollama/generate_plan_human_handwritten.json", {
    "regulatory_pathway_summary": "A GLP-1 receptor agonist peptide of 40 amino acids or fewer is regulated as a "
                                  "drug, so a 505(b)(1) NDA is commonly the route however it is made, as it was for "
                                  "both matched semaglutide approvals; the asset's amino-acid count is not given, and "
                                  "a longer chain would be licensed as a biologic. The matched approvals for type 2 "
                                  "diabetes and chronic weight management suggest the efficacy endpoints and safety "
                                  "expectations are well characterised. A "
                                  "reasonable next step might be an end-of-Phase 1 meeting with FDA to confirm the "
                                  "path and the nonclinical package, including thyroid C-cell studies.",
    "development_stages": "Phase 1 completion (SAD/MAD) -> Phase 2 dose-ranging -> End-of-Phase 2 meeting -> Phase 3 "
                          "(weight management and glycemic control) -> NDA filing",
    "manufacturing_considerations": "Peptides of this size are commonly made by solid-phase synthesis or recombinant "
                                    "expression, with purity, related substances and aggregation as the main CMC "
                                    "challenges. A once-weekly injectable typically also needs a prefilled pen, which "
                                    "brings device and combination-product requirements. Peptide manufacturing "
                                    "capacity for this class has been tight, so engaging a contract manufacturer "
                                    "early is often advisable.",
    "timeline_estimate": "From an early clinical stage, an approval decision is typically several years away: "
                         "commonly 5-8 years for a metabolic indication with large Phase 3 programs. This is an "
                         "order-of-magnitude framing only and depends on trial results, funding and regulatory "
                         "feedback.",
    "key_risks": "Approved comparators from a well-funded sponsor raise the bar for differentiation on "
                 "tolerability, dosing or weight-loss magnitude. Gastrointestinal adverse events and the class boxed "
                 "warning for thyroid C-cell tumors are typical safety watch points. Peptide supply and cost of goods "
                 "could constrain later-stage trials."})
route(G, "ollama/generate_plan_human_handwritten.json",
      body_contains="Comparable FDA-approved/investigational products found")
ollama("ollama/generate_plan_animal_handwritten.json", {
    "regulatory_pathway_summary": "Spinosad is an established FDA-CVM animal drug ingredient, so a new product would "
                                  "typically go through an NADA, or an ANADA if it copies an approved reference "
                                  "product. At the approval and manufacturing stage the remaining work commonly "
                                  "centres on the chemistry, manufacturing and controls section and any target-animal "
                                  "safety or effectiveness sections not yet complete. A reasonable next step might be "
                                  "a pre-submission conference with CVM to agree those sections.",
    "development_stages": "Remaining technical sections (CMC, target-animal safety) -> NADA/ANADA submission -> CVM "
                          "review -> Approval and post-approval monitoring",
    "manufacturing_considerations": "Spinosad is made by fermentation of Saccharopolyspora spinosa, so batch-to-batch "
                                    "consistency of the spinosyn A and D ratio and the impurity profile are typical "
                                    "CMC focus points. A chewable companion-animal form commonly adds palatability and "
                                    "stability testing. The manufacturing site is typically inspected before approval.",
    "timeline_estimate": "From the approval and manufacturing stage, a CVM review cycle commonly takes about a year, "
                         "depending on how many technical sections remain. This is a rough framing only and could be "
                         "longer if deficiencies need another cycle.",
    "key_risks": "The large FDA-CVM adverse event history, led by vomiting, may draw attention to labelling and dose in "
                 "the target species. Existing spinosad and other flea products could limit uptake. Fermentation "
                 "supply consistency is a typical manufacturing risk."})
route(G, "ollama/generate_plan_animal_handwritten.json",
      body_contains="You are a drug-development strategy consultant")

# FDA's reference files of listed patents and exclusivities, built from the real rows of the
# comparators: the Orange Book zip holds the real patent.txt and exclusivity.txt rows of the
# fixtures and products.txt rows written from FDA's documented layout (no real copy was at hand);
# the Purple Book file is the fixtures' real cut (no comparator of this story is a biologic).
def orange_book_zip(relative):
    import zipfile
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for member, source in (("products.txt", "products_handwritten.txt"), ("patent.txt", "patent.txt"),
                               ("exclusivity.txt", "exclusivity.txt")):
            info = zipfile.ZipInfo(member, date_time=(2026, 4, 20, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(FIXTURES, "fda_reference", source), "rb") as body:
                archive.writestr(info, body.read())


orange_book_zip("fda/orange_book_semaglutide_products_handwritten.zip")
copy("fda_reference/purplebook.csv", "fda/purplebook.csv")
route("/fda/orange-book.zip", "fda/orange_book_semaglutide_products_handwritten.zip")
route("/fda/purplebook.csv", "fda/purplebook.csv")

# Anything else: openFDA's own no-match answer (a search that finds nothing is a 404 there).
scenario = {"routes": routes, "fallback": {"status": 404, "body_file": "openfda/error_404_no_matches_found.json"}}
write("routes.json", scenario)
print("wrote %d routes" % len(routes))
