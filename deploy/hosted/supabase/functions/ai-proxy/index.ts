// The AI proxy; see _shared/ai_proxy.ts.
import { aiProxyFunction } from "../_shared/ai_proxy.ts";

Deno.serve(aiProxyFunction({ env: (name) => Deno.env.get(name) }));
