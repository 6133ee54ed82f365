// The todoist connect flow; see _shared/oauth.ts.
import { oauthFunction } from "../_shared/oauth.ts";

Deno.serve(oauthFunction("todoist", { env: (name) => Deno.env.get(name) }));
