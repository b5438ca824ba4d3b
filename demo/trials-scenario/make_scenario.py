#!/usr/bin/env python3
"""Writes the offline scenario of torvane-trials served by replay_server (routes.json and bodies).

One topic, "Phelan-McDermid Syndrome", answered by real ClinicalTrials.gov pages (copied from
tests/fixtures/ctgov, see the README there) and a scripted local model. Rerun after editing:

    python3 demo/trials-scenario/make_scenario.py
"""
import json
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures")
TOPIC = "Phelan-McDermid Syndrome"
PAGE1 = "ctgov/studies_search_cond_phelan_mcdermid_page1_first_post_dates_added.json"
PAGE2 = "ctgov/studies_search_cond_phelan_mcdermid_page2_first_post_dates_added.json"
COND_PAGE = "ctgov/studies_search_cond_phelan_mcdermid_fields_pagesize5_page1.json"
NO_STUDIES = "ctgov/studies_search_zero_results_totalcount0.json"

routes = []


def write(relative, content):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(content, out, indent=2, ensure_ascii=False)
        out.write("\n")


def copy(relative):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(os.path.join(FIXTURES, relative), path)


def load(relative):
    with open(os.path.join(FIXTURES, relative), encoding="utf-8") as f:
        return json.load(f)


def route(path, body_file=None, query=None, body_contains=None, status=200, body=None):
    entry = {"path": path}
    if query:
        entry["query"] = query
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


for relative in (PAGE1, PAGE2, COND_PAGE, NO_STUDIES, "ollama/api_tags_37_models.json"):
    copy(relative)

# The topic search: page 2 answers the token of page 1 (the first match wins, so the pages with a
# token come first).
quoted = '"%s"' % TOPIC
page1 = load(PAGE1)
route("/api/v2/studies", PAGE2, query={"query.term": quoted, "pageToken": page1["nextPageToken"]})
# The captured page 2 points further on; that page was not captured, so it answers with no studies.
route("/api/v2/studies", NO_STUDIES, query={"query.term": quoted, "pageToken": load(PAGE2)["nextPageToken"]})
route("/api/v2/studies", PAGE1, query={"query.term": quoted})
# A topic whose every search the registry refuses (a registry outage, for trying the failure path).
route("/api/v2/studies", query={"query.term": '"registry outage"'}, status=503,
      body='{"message": "Service Unavailable"}')
# Trials in the same condition: the captured answer of exactly that condition search.
route("/api/v2/studies", COND_PAGE, query={"query.cond": TOPIC})

# Other trials of a sponsor: the studies of the two captured pages led by that sponsor, assembled
# into one answer each (the registry's own sponsor answers were not captured).
studies = page1["studies"] + load(PAGE2)["studies"]
sponsors = {}
for study in studies:
    name = study["protocolSection"]["sponsorCollaboratorsModule"]["leadSponsor"]["name"]
    sponsors.setdefault(name, []).append(study)
for name, led in sponsors.items():
    if len(led) < 2:
        continue
    slug = "_".join("".join(c if c.isalnum() else " " for c in name.lower()).split())
    relative = "ctgov/studies_search_spons_%s_assembled_from_captured_pages.json" % slug
    write(relative, {"studies": led})
    route("/api/v2/studies", relative, query={"query.spons": name})

route("/mesh/lookup/term", body="[]")

# The scripted model: one snapshot per trial of page 1, chosen by its title, and the overview.
SNAPSHOTS = [
    ("Piloting Treatment With Intranasal Oxytocin",
     {"asset": "Intranasal oxytocin", "moa": "Oxytocin receptor activation to strengthen social-affiliative signalling",
      "stage": "Phase 2",
      "therapeutic_potential": "Oxytocin could ease the social withdrawal and repetitive behaviour of children with "
                               "Phelan-McDermid syndrome. A larger controlled trial would have to confirm the pilot's "
                               "signal."}),
    ("Effectiveness of Recombinant Human Growth Hormone Therapy",
     {"asset": "Recombinant human growth hormone",
      "moa": "Raises IGF-1, which supports synaptic maturation in SHANK3-deficient neurons", "stage": "Phase 1/2",
      "therapeutic_potential": "Growth hormone is already approved for other uses, so a benefit in children with "
                               "PMS could reach patients quickly. The study is very small."}),
    ("Clinical Trial in 22q13 Deletion Syndrome",
     {"asset": "Insulin-like growth factor-1 (IGF-1)", "moa": "IGF-1 signalling restores synaptic plasticity",
      "stage": "Phase 2",
      "therapeutic_potential": "IGF-1 reversed synaptic deficits in SHANK3 models; a positive crossover result would "
                               "support a disease-modifying approach for children with 22q13 deletion."}),
    ("AMO-01 to Treat Adolescents and Adults",
     {"asset": "AMO-01", "moa": "Not specified in abstract.", "stage": "Phase 2",
      "therapeutic_potential": "AMO-01 targets both the behavioural symptoms and the seizures of adolescents and "
                               "adults with PMS and epilepsy, a group with few options."}),
    ("Multicenter Study of Patients With SHANK3 Mutations",
     {"asset": "Genetic characterisation of SHANK3 mutations", "moa": "Identification of modifier genes",
      "stage": "translational/discovery",
      "therapeutic_potential": "Modifier genes found here could explain why PMS varies so much between patients and "
                               "point to new drug targets."}),
    # The trials of page 2.
    ("A Controlled Trial of Growth Hormone in Phelan-McDermid Syndrome",
     {"asset": "Growth hormone", "moa": "Raises IGF-1 signalling, which supports synaptic maturation",
      "stage": "Phase 2",
      "therapeutic_potential": "A crossover comparison with placebo in children with PMS and with idiopathic autism "
                               "could show whether the growth-hormone signal seen in small pilots holds."}),
    ("Parent and Infant Inter(X)Action Intervention",
     {"asset": "Parent-infant interaction intervention (PIXI)", "moa": "Not specified in abstract.",
      "stage": "Not specified",
      "therapeutic_potential": "A behavioural programme for infants with neurogenetic disorders, PMS among them; it "
                               "supports development rather than treating the cause."}),
    ("RB001 Gene Therapy Study in Children",
     {"asset": "RB001", "moa": "Gene therapy restoring SHANK3 expression, given into the brain's ventricles",
      "stage": "Phase 1",
      "therapeutic_potential": "A one-time gene therapy aimed at the cause of SHANK3-related PMS. This first study in "
                               "children tests safety and dose."}),
    ("An Open-Label Study of Oral NNZ-2591",
     {"asset": "NNZ-2591", "moa": "Synthetic analogue of cyclic glycine-proline, modulating IGF-1 signalling",
      "stage": "Phase 2",
      "therapeutic_potential": "An oral drug for children and adolescents with PMS; this open-label study looks at "
                               "safety, blood levels and first signs of benefit."}),
    ("A Study of NNZ-2591 in Pediatric Participants",
     {"asset": "NNZ-2591", "moa": "Synthetic analogue of cyclic glycine-proline, modulating IGF-1 signalling",
      "stage": "Phase 3",
      "therapeutic_potential": "The first placebo-controlled Phase 3 trial in PMS; a positive result could support an "
                               "application for approval in children."}),
]


def ollama(name, answer):
    write(name, {"model": "llama3.2:3b", "created_at": "2026-03-25T09:14:02.318551Z",
                 "response": answer if isinstance(answer, str) else json.dumps(answer, indent=2),
                 "done": True, "done_reason": "stop"})


route("/api/tags", "ollama/api_tags_37_models.json")
# A current release's version and the model's trained context length, in the documented shapes.
write("ollama/api_version_handwritten.json", {"version": "0.12.6"})
route("/api/version", "ollama/api_version_handwritten.json")
write("ollama/api_show_llama_handwritten.json", {
    "details": {"format": "gguf", "family": "llama", "parameter_size": "8.0B", "quantization_level": "Q4_1"},
    "model_info": {"general.architecture": "llama", "llama.context_length": 131072}})
route("/api/show", "ollama/api_show_llama_handwritten.json")
for index, (title, snapshot) in enumerate(SNAPSHOTS, 1):
    name = "ollama/generate_trial_snapshot_%d_handwritten.json" % index
    ollama(name, snapshot)
    route("/api/generate", name, body_contains="Title: " + title)
ollama("ollama/generate_overview_handwritten.json",
       "Registered work on Phelan-McDermid syndrome is small and mostly early: most of the listed trials are "
       "Phase 1 or Phase 2 studies. Two lines dominate -- repurposed hormones and growth factors (oxytocin, growth "
       "hormone, IGF-1) aimed at the synaptic deficit of SHANK3 loss, and new agents such as AMO-01, the RB001 gene "
       "therapy and NNZ-2591, which has reached a Phase 3 trial. A genetic study of SHANK3 modifiers and a "
       "parent-infant programme sit beside the drug trials.")
route("/api/generate", "ollama/generate_overview_handwritten.json", body_contains="You are a research analyst.")

write("routes.json", {"routes": routes, "fallback": {"status": 200, "body_file": NO_STUDIES}})
