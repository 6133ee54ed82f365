-- Anonymous states (Slack's bare authorize route) are refused once 1000 are pending, instead of
-- pushing out older ones; a user keeps at most 20, a new one replacing that user's oldest.
-- Returns when the new state expires, or null when it was refused.
create or replace function public.oauth_state_create(p_state_hash text, p_provider text,
                                                     p_user_id uuid, p_service text,
                                                     p_verifier text,
                                                     p_lifetime_seconds integer)
returns timestamptz
language plpgsql
set search_path = ''
as $$
declare
  expires timestamptz := now() + make_interval(secs => p_lifetime_seconds);
begin
  delete from public.oauth_states where expires_at <= now();
  if p_user_id is null then
    if (select count(*) from public.oauth_states where user_id is null) >= 1000 then
      return null;
    end if;
  else
    delete from public.oauth_states
    where state_hash in (select state_hash from public.oauth_states where user_id = p_user_id
                         order by expires_at desc offset 19);
  end if;
  insert into public.oauth_states (state_hash, provider, user_id, service, verifier, expires_at)
  values (p_state_hash, p_provider, p_user_id, p_service, p_verifier, expires);
  return expires;
end;
$$;
